/*
 * Shows a file problem in a message box once per path, remembering reported paths in a set that
 * lives as long as the process.
 */
#include "platform/file_problem.h"

#include "platform/prompter.h"

#include <set>

namespace {

std::set<std::string>& Reported() {
    static std::set<std::string> reported;
    return reported;
}

} // namespace

bool ReportFileProblem(const std::string& path, const std::string& text) {
    // Empty text is tested first, so it does not use up the path's one report.
    if (text.empty() || !Reported().insert(path).second)
        return false;
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return true;
}

bool FileProblemReported(const std::string& path) {
    return Reported().count(path) != 0;
}

void ForgetFileProblems() {
    Reported().clear();
}
