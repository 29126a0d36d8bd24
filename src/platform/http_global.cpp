#include "platform/http_global.h"

#include <curl/curl.h>

bool HttpGlobalInit() {
    return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

void HttpGlobalCleanup() {
    curl_global_cleanup();
}
