#include "app/run.h"
#include "log/log.h"

int main() {
    velk::log::init_from_env();
    return velk::app::run();
}
