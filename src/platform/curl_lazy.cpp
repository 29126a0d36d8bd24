// The HTTP library is loaded when the first transfer needs it, not when the program starts:
// with what it pulls in (TLS, Kerberos, LDAP, SSH, ...) it would be most of the start-up's
// library loading and resident memory, paid even by a run that never looks anything up.
//
// These are the library's own entry points, as the rest of the program calls them; each loads
// the library once and forwards. When it cannot be loaded, every call fails the way the
// library's own calls fail (a null handle, CURLE_FAILED_INIT) and says why in its error texts.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>
#include <dlfcn.h>
#include <string>

#include "platform/http_global.h"

namespace {

constexpr const char* kLibrary = "libcurl.so.4";

struct SCurlApi {
    bool loaded = false;
    std::string problem;
    CURLcode (*global_init)(long) = nullptr;
    void (*global_cleanup)() = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    CURLM* (*multi_init)() = nullptr;
    CURLMcode (*multi_add_handle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multi_perform)(CURLM*, int*) = nullptr;
    CURLMcode (*multi_poll)(CURLM*, curl_waitfd[], unsigned int, int, int*) = nullptr;
    CURLMsg* (*multi_info_read)(CURLM*, int*) = nullptr;
    CURLMcode (*multi_cleanup)(CURLM*) = nullptr;
    const char* (*multi_strerror)(CURLMcode) = nullptr;
    curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
    void (*slist_free_all)(curl_slist*) = nullptr;
    time_t (*getdate)(const char*, const time_t*) = nullptr;
    CURLU* (*url)() = nullptr;
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int) = nullptr;
    CURLUcode (*url_get)(CURLU*, CURLUPart, char**, unsigned int) = nullptr;
    void (*url_cleanup)(CURLU*) = nullptr;
    void (*free)(void*) = nullptr;

    SCurlApi() {
        void* lib = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = dlerror();
            problem =
                std::string("the HTTP library could not be loaded: ") + (why ? why : kLibrary);
            return;
        }
        bool all = true;
        auto bind = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            all = all && fn;
        };
        bind(global_init, "curl_global_init");
        bind(global_cleanup, "curl_global_cleanup");
        bind(easy_init, "curl_easy_init");
        bind(easy_setopt, "curl_easy_setopt");
        bind(easy_getinfo, "curl_easy_getinfo");
        bind(easy_cleanup, "curl_easy_cleanup");
        bind(easy_strerror, "curl_easy_strerror");
        bind(multi_init, "curl_multi_init");
        bind(multi_add_handle, "curl_multi_add_handle");
        bind(multi_remove_handle, "curl_multi_remove_handle");
        bind(multi_perform, "curl_multi_perform");
        bind(multi_poll, "curl_multi_poll");
        bind(multi_info_read, "curl_multi_info_read");
        bind(multi_cleanup, "curl_multi_cleanup");
        bind(multi_strerror, "curl_multi_strerror");
        bind(slist_append, "curl_slist_append");
        bind(slist_free_all, "curl_slist_free_all");
        bind(getdate, "curl_getdate");
        bind(url, "curl_url");
        bind(url_set, "curl_url_set");
        bind(url_get, "curl_url_get");
        bind(url_cleanup, "curl_url_cleanup");
        bind(free, "curl_free");
        if (!all) {
            problem = std::string("the HTTP library ") + kLibrary + " is too old";
            return;
        }
        // Process-wide set-up, once, before the first handle.
        loaded = global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        if (!loaded)
            problem = "the HTTP library could not start";
    }
};

const SCurlApi& Api() {
    static const SCurlApi api;
    return api;
}

bool Loaded() {
    return Api().loaded;
}

} // namespace

const char* HttpLibraryProblem() {
    return Api().problem.c_str();
}

extern "C" {

CURLcode curl_global_init(long) {
    // Set up by the first use; the library's own count of set-ups is never raised here.
    return Loaded() ? CURLE_OK : CURLE_FAILED_INIT;
}

void curl_global_cleanup() {
    // The library stays loaded and set up for the life of the process.
}

CURL* curl_easy_init() {
    return Loaded() ? Api().easy_init() : nullptr;
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    if (!Loaded())
        return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, option);
    CURLcode rc;
    // The option's number tells the type of its one argument, as in the library itself.
    if (option < CURLOPTTYPE_OBJECTPOINT)
        rc = Api().easy_setopt(curl, option, va_arg(ap, long));
    else if (option < CURLOPTTYPE_OFF_T)
        rc = Api().easy_setopt(curl, option, va_arg(ap, void*));
    else if (option < CURLOPTTYPE_BLOB)
        rc = Api().easy_setopt(curl, option, va_arg(ap, curl_off_t));
    else
        rc = Api().easy_setopt(curl, option, va_arg(ap, void*));
    va_end(ap);
    return rc;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    if (!Loaded())
        return CURLE_FAILED_INIT;
    va_list ap;
    va_start(ap, info);
    const CURLcode rc = Api().easy_getinfo(curl, info, va_arg(ap, void*));
    va_end(ap);
    return rc;
}

void curl_easy_cleanup(CURL* curl) {
    if (Loaded())
        Api().easy_cleanup(curl);
}

const char* curl_easy_strerror(CURLcode code) {
    return Loaded() ? Api().easy_strerror(code) : Api().problem.c_str();
}

CURLM* curl_multi_init() {
    return Loaded() ? Api().multi_init() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) {
    return Loaded() ? Api().multi_add_handle(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
    return Loaded() ? Api().multi_remove_handle(multi, curl) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    return Loaded() ? Api().multi_perform(multi, running) : CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra[], unsigned int count, int timeoutMs,
                          int* ready) {
    return Loaded() ? Api().multi_poll(multi, extra, count, timeoutMs, ready)
                    : CURLM_INTERNAL_ERROR;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    return Loaded() ? Api().multi_info_read(multi, left) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    return Loaded() ? Api().multi_cleanup(multi) : CURLM_INTERNAL_ERROR;
}

const char* curl_multi_strerror(CURLMcode code) {
    return Loaded() ? Api().multi_strerror(code) : Api().problem.c_str();
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return Loaded() ? Api().slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (Loaded())
        Api().slist_free_all(list);
}

time_t curl_getdate(const char* text, const time_t* unused) {
    return Loaded() ? Api().getdate(text, unused) : static_cast<time_t>(-1);
}

CURLU* curl_url() {
    return Loaded() ? Api().url() : nullptr;
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* text, unsigned int flags) {
    return Loaded() ? Api().url_set(url, part, text, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** text, unsigned int flags) {
    return Loaded() ? Api().url_get(url, part, text, flags) : CURLUE_OUT_OF_MEMORY;
}

void curl_url_cleanup(CURLU* url) {
    if (Loaded())
        Api().url_cleanup(url);
}

void curl_free(void* p) {
    if (Loaded())
        Api().free(p);
}

} // extern "C"
