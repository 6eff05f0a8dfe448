#include "Curl.h"

namespace OvnHost {

CurlLibrary::CurlLibrary() : ready(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}

CurlLibrary::~CurlLibrary()
{
    if (ready)
        curl_global_cleanup();
}

const CurlLibrary& CurlLibrary::Instance()
{
    static const CurlLibrary library;
    return library;
}

CurlEasy MakeCurlEasy(const CurlLibrary& library)
{
    return library.Ready() ? CurlEasy(curl_easy_init()) : CurlEasy();
}

CurlHeaders AppendHeader(CurlHeaders list, const char* line)
{
    // curl_slist_append returns the list's head; on failure it leaves the list as it was.
    curl_slist* head = curl_slist_append(list.get(), line);
    if (head == nullptr)
        return list;
    list.release();
    return CurlHeaders(head);
}

} // namespace OvnHost
