/*
 * Gives each test its own folders and settings store, and provides waits that keep Qt's event loop
 * turning. Creating the folder object redirects process-wide state (environment, program folder,
 * data folder, settings), so only one should be alive at a time. The waits pump events on the
 * calling thread, so queued calls for objects of that thread can arrive meanwhile.
 */
#include "support/test_env.h"

#include "platform/data_folder.h"
#include "platform/program_folder.h"
#include "platform/settings_store.h"
#include "platform/worker_set.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

CTempProgramFolder::CTempProgramFolder(const std::string& applicationKey) {
    WaitForNoWorkers();
    QDir().mkpath(m_dir.path() + "/program");
    QDir().mkpath(m_dir.path() + "/config");
    setenv("XDG_CONFIG_HOME", ConfigHome().c_str(), 1);
    SetProgramFolder(Folder());
    SetDataFolder(Folder());
    ReopenSettings(applicationKey);
}

CTempProgramFolder::~CTempProgramFolder() {
    // The store is dropped here, before the m_dir member is destroyed and deletes the folders.
    SetProfile(nullptr);
}

std::string CTempProgramFolder::Folder() const {
    return (m_dir.path() + "/program/").toStdString();
}

std::string CTempProgramFolder::ConfigHome() const {
    return (m_dir.path() + "/config").toStdString();
}

void CTempProgramFolder::WriteFile(const std::string& fileName, const std::string& bytes) const {
    std::ofstream out(PathOf(fileName), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file reads as an empty string; Exists() tells the two apart.
std::string CTempProgramFolder::ReadFile(const std::string& fileName) const {
    std::ifstream in(PathOf(fileName), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool CTempProgramFolder::Exists(const std::string& fileName) const {
    return QFile::exists(QString::fromStdString(PathOf(fileName)));
}

void CTempProgramFolder::ReopenSettings(const std::string& applicationKey) const {
    // Without this the new store would be constructed while the old one was still installed.
    SetProfile(nullptr);
    SetProfile(std::make_unique<SettingsStore>("Fennimore", applicationKey));
}

bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of 0. The time is checked only between calls, so a condition that blocks can overrun
    // the limit.
    while (!cond()) {
        if (timer.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

void WaitForNoWorkers() {
    // The result is not passed on: after 20 s this returns even if a worker is still running.
    WaitUntil([] { return AppWorkers().Running() == 0; }, std::chrono::milliseconds(20000));
}

void ProcessEvents() {
    // Handling one event may post another, so three passes let short chains finish.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}
