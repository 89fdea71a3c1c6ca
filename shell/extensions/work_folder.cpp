#include "extensions/work_folder.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace skiff::shell {
namespace {

const QString kLockSuffix = QStringLiteral(".lock");
constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// A lock that can be taken belongs to no running process: its folder goes
// with it. Folders without a lock and loose files are from earlier versions.
void removeLeftovers(const QDir& parent) {
    const QFileInfoList entries = parent.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        // QLockFile's own while it takes over a stale lock.
        if (name.endsWith(QStringLiteral(".rmlock"))) continue;
        if (name.endsWith(kLockSuffix)) {
            QLockFile lock(entry.absoluteFilePath());
            lock.setStaleLockTime(0);
            if (!lock.tryLock(0)) continue;
            QDir(parent.filePath(name.chopped(kLockSuffix.size()))).removeRecursively();
            lock.unlock();
        } else if (entry.isDir() && !entry.isSymLink()) {
            if (!QFileInfo::exists(entry.absoluteFilePath() + kLockSuffix)) QDir(entry.absoluteFilePath()).removeRecursively();
        } else {
            QFile::remove(entry.absoluteFilePath());
        }
    }
}

}  // namespace

WorkFolder::WorkFolder(const QString& parentPath)
    : path_(QDir(parentPath).filePath(QUuid::createUuid().toString(QUuid::Id128))),
      lock_(std::make_unique<QLockFile>(path_ + kLockSuffix)) {
    // Where the parent cannot be made, neither can the folder: its user says so when it tries.
    const QDir parent(parentPath);
    if (!parent.mkpath(QStringLiteral(".")) || !QFile::setPermissions(parent.path(), kPrivate)) return;
    removeLeftovers(parent);
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) parent.mkdir(QFileInfo(path_).fileName());
}

WorkFolder::~WorkFolder() { QDir(path_).removeRecursively(); }

}  // namespace skiff::shell
