#include "net/client.h"

#include "text/utf8.h"

#include <curl/curl.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace velk::net {

std::string_view method_name(std::uint8_t method) {
    switch (method) {
        case 0: return "GET";
        case 1: return "POST";
        case 2: return "DELETE";
        case 3: return "PATCH";
        default: return "GET";
    }
}

namespace {

void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One transfer with everything libcurl points into while it runs.
struct Transfer {
    HttpRequest request;
    Completion done;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    Response response;
    char error[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->response.body.append(data, size * count);
    return size * count;
}

// Keeps the reason phrase of the last status line (a "100 Continue" comes first).
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        std::string_view text;
        if (auto sp = line.find(' '); sp != std::string_view::npos) {
            auto rest = line.substr(sp + 1);
            if (auto sp2 = rest.find(' '); sp2 != std::string_view::npos) text = rest.substr(sp2 + 1);
        }
        t->response.status_text.assign(text);
        t->response.body.clear();
    }
    return size * count;
}

bool configure(Transfer& t) {
    t.easy = curl_easy_init();
    if (!t.easy) return false;
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // Addresses come from cluster data and settings: never let them reach
    // file:// or other schemes.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);

    for (const auto& h : t.request.headers) t.headers = curl_slist_append(t.headers, h.c_str());
    // Only the caller's headers: no "Expect: 100-continue" on larger bodies.
    t.headers = curl_slist_append(t.headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);

    switch (t.request.method) {
        case 0: curl_easy_setopt(e, CURLOPT_HTTPGET, 1L); break;
        default:
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request.body.c_str());
            if (t.request.method != 1)
                curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, std::string(method_name(t.request.method)).c_str());
            break;
    }
    return true;
}

}  // namespace

struct Client::Impl {
    CURLM* multi = nullptr;
    std::thread thread;
    std::mutex mutex;
    std::deque<std::unique_ptr<Transfer>> queued;  // guarded by mutex
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> in_flight{0};

    void run();
    void finish(Transfer* t, CURLcode code);
};

Client::Client() : impl_(std::make_unique<Impl>()) {
    global_init_once();
    impl_->multi = curl_multi_init();
    // A click may start thousands of requests: they queue inside libcurl
    // instead of opening thousands of sockets at once.
    curl_multi_setopt(impl_->multi, CURLMOPT_MAX_HOST_CONNECTIONS, 16L);
    curl_multi_setopt(impl_->multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, 128L);
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

Client::~Client() {
    impl_->stopping = true;
    curl_multi_wakeup(impl_->multi);
    if (impl_->thread.joinable()) impl_->thread.join();
    curl_multi_cleanup(impl_->multi);
}

Client& Client::shared() {
    static Client client;
    return client;
}

std::size_t Client::in_flight() const { return impl_->in_flight.load(); }

void Client::start(HttpRequest request, Completion done) {
    auto t = std::make_unique<Transfer>();
    t->request = std::move(request);
    t->done = std::move(done);
    impl_->in_flight.fetch_add(1);
    {
        std::lock_guard lock(impl_->mutex);
        impl_->queued.push_back(std::move(t));
    }
    curl_multi_wakeup(impl_->multi);
}

void Client::Impl::finish(Transfer* t, CURLcode code) {
    Reply reply;
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        t->response.status = status;
        HttpReply ok{std::move(t->response), std::nullopt};
        if (text::is_valid_utf8(ok.response.body)) ok.text = ok.response.body;
        reply = std::move(ok);
    } else {
        std::string text = t->error[0] ? std::string(t->error) : std::string(curl_easy_strerror(code));
        reply = std::unexpected(std::move(text));
    }
    // A completion must not take the network thread down with it.
    try {
        if (t->done) t->done(std::move(reply));
    } catch (...) {
    }
    in_flight.fetch_sub(1);
}

void Client::Impl::run() {
    std::vector<std::unique_ptr<Transfer>> active;
    while (!stopping.load()) {
        {
            std::deque<std::unique_ptr<Transfer>> fresh;
            {
                std::lock_guard lock(mutex);
                fresh.swap(queued);
            }
            for (auto& t : fresh) {
                if (!configure(*t) || curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
                    finish(t.get(), CURLE_FAILED_INIT);
                    continue;
                }
                active.push_back(std::move(t));
            }
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
            const CURLcode code = msg->data.result;
            curl_multi_remove_handle(multi, msg->easy_handle);
            finish(t, code);
            auto it = std::find_if(active.begin(), active.end(), [t](const auto& p) { return p.get() == t; });
            if (it != active.end()) {
                std::swap(*it, active.back());
                active.pop_back();
            }
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& t : active) curl_multi_remove_handle(multi, t->easy);
}

}  // namespace velk::net
