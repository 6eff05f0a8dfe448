#pragma once

#include <memory>

#include <curl/curl.h>

namespace OvnHost {

// libcurl's process-wide set-up: curl_global_init on first use, cleanup when the
// process ends. Every user of the library asks for it first.
class CurlLibrary {
public:
    static const CurlLibrary& Instance();
    bool Ready() const { return ready; }
    CurlLibrary(const CurlLibrary&) = delete;
    CurlLibrary& operator=(const CurlLibrary&) = delete;

private:
    CurlLibrary();
    ~CurlLibrary();
    bool ready = false;
};

struct CurlEasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
// An easy handle and a header list, each released exactly once.
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlHeaders = std::unique_ptr<curl_slist, CurlListFree>;

// A new easy handle; empty when the library is not ready or has no memory.
CurlEasy MakeCurlEasy(const CurlLibrary& library);
// The list with one more header line; the old list is kept when there is no memory.
CurlHeaders AppendHeader(CurlHeaders list, const char* line);

} // namespace OvnHost
