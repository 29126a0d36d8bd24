#pragma once
// Process-wide set-up of the HTTP client. Start-up calls HttpGlobalInit once: it checks that the
// system can make sockets. The HTTP library itself is loaded and set up by the first transfer.
bool HttpGlobalInit();
void HttpGlobalCleanup();

// Why the HTTP library could not be loaded or set up; empty while it works or is not yet loaded.
const char* HttpLibraryProblem();
