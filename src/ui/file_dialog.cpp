/*
 * Holds the out-of-class definition of the dialog interface's virtual destructor.
 */
#include "ui/file_dialog.h"

namespace velk::ui {

FileDialog::~FileDialog() = default;

}  // namespace velk::ui
