#pragma once
// The one libcurl call the libraries make, for the Windows build, which has
// no libcurl: the process-wide start-up, with the interface libcurl documents
// for it. Nothing here uses libcurl's transfers, so there is nothing to set up.

typedef enum
{
    CURLE_OK = 0
} CURLcode;

#define CURL_GLOBAL_SSL (1 << 0)
#define CURL_GLOBAL_WIN32 (1 << 1)
#define CURL_GLOBAL_ALL (CURL_GLOBAL_SSL | CURL_GLOBAL_WIN32)

inline CURLcode curl_global_init(long flags)
{
    (void)flags;
    return CURLE_OK;
}
