#include "common/save_if_changed.h"

#include "common/data_file.h"

bool SaveIfChanged(const std::string& path, bool& bChanged,
                   const std::function<std::string()>& bytes,
                   const std::function<void(const std::string&)>& onProblem) {
    if (!bChanged)
        return true;
    const CDataFileWrite written = WriteDataFile(path, bytes());
    if (written.status != DataFileStatus::Ok) {
        if (onProblem)
            onProblem(DataFileProblemText(path, written));
        return false;
    }
    bChanged = false;
    return true;
}
