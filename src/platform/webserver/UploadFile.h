#pragma once

#include "DocumentPath.h"

#include <QString>

#include <memory>

// One incoming file, streamed to a hidden temporary file in the folder it is meant for and put
// in place by a rename only when it arrived whole. Destroying an uncommitted upload removes the
// temporary file, so a dropped connection, a refusal or a full disk leaves nothing behind.
// Everything happens through a handle on the folder (opened beneath the share's root), so the file
// is found, put in place and removed there even when the folder was moved, renamed or swapped for
// a link meanwhile. Used by one request thread at a time.
class UploadFile
{
public:
    // The prefix of the temporary files; listings hide them and requests cannot name them.
    static constexpr const char *temporaryPrefix = ".livetv-upload-";
    static bool isTemporaryName(const QString &name);
    // A fresh name of that kind, for a temporary item of another sort (a folder being copied).
    static QByteArray newTemporaryName();
    // Removes, anywhere in the share, the temporary items that uploads and copies cut short by the
    // end of an earlier process (kill -9, a power loss) left behind: the listings hide them, so
    // the user could never delete them. Only items last changed before this process started and
    // held by no live upload or copy (hold()) go: an upload in progress, of this process or of
    // another one serving the same folder, is never touched. Answers how many were removed.
    static int removeLeftovers(const DocumentPath &share);
    // Marks the open temporary item `descriptor` (a file, or a folder being copied) as work in
    // progress, for as long as a descriptor of that open item stays open: removeLeftovers() in
    // any process leaves it alone. The mark is a lock the kernel drops when the holder ends, so
    // what a killed process left is swept at the next start.
    static void hold(int descriptor);

    // In the open folder `folder` (the descriptor is copied); `folderPath` names it in the log
    // and in temporaryPath(). The file is marked as in use (hold()) on its own.
    UploadFile(int folder, const QString &folderPath);
    // In a temporary folder already marked as in use as a whole (StagingFolder), shared with other
    // uploads: once closed, the file holds no descriptor of its own while it waits for its commit.
    UploadFile(std::shared_ptr<const Descriptor> stagingFolder, const QString &folderPath);
    ~UploadFile();
    UploadFile(const UploadFile &) = delete;
    UploadFile &operator=(const UploadFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // False once any write failed (full disk, file too large); the error stays.
    bool write(const char *data, size_t size);
    // Appends the rest of an open regular file, copied by the kernel without passing through
    // this process; false as write() is.
    bool writeFrom(int descriptor);
    // Ends the writing: the file stays, marked as in use, until commit() or discard(). False when
    // the last bytes could not be written, as write() is.
    bool close() { return closeFile(); }
    bool failed() const { return m_error != 0; }
    int error() const { return m_error; }
    // Closes and renames the file to `name` in the open folder `folder`, resolved again by the
    // caller when the upload ends (a folder moved meanwhile is not followed). Without `replace` an
    // existing item is kept and the commit fails (EEXIST). A failed commit leaves its reason in
    // error().
    bool commit(int folder, const QByteArray &name, bool replace);
    // As commit, choosing "name (2).ext", "name (3).ext", ... when the name is taken. Answers
    // the name used, or a null text.
    QString commitUnique(int folder, const QString &name);
    QString temporaryPath() const { return m_temporaryPath; }
    // Removes the temporary file now rather than when the upload is destroyed, so a client that
    // hears a refusal finds nothing left behind. Nothing happens after a commit.
    void discard();

private:
    // Makes the temporary file in m_folder; `noFolder` is the reason when there is none.
    void create(const QString &folderPath, int noFolder, bool holdFile);
    bool closeFile();

    QString m_temporaryPath;
    QByteArray m_temporaryName; // inside m_folder
    std::shared_ptr<const Descriptor> m_folder;
    int m_fd = -1;
    // The same open file as m_fd, so that the hold outlasts closing the file until it is put in
    // place or removed (none in a staging folder, which is held as a whole).
    Descriptor m_held;
    int m_error = 0;
    bool m_committed = false;
};

// A hidden temporary folder made in a folder, where the files of one upload form wait together
// until the form ended whole. It is marked as in use as a whole (UploadFile::hold), so that its
// files hold no descriptor of their own while they wait: a form takes a few descriptors, whatever
// its number of files. Removed when destroyed, once its files are put in place or discarded (the
// files must go first). Used by one request thread at a time.
class StagingFolder
{
public:
    // In the open folder `folder`; `folderPath` names it in the log and in path().
    StagingFolder(int folder, const QString &folderPath);
    ~StagingFolder();
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;

    bool isOpen() const { return m_folder->isValid(); }
    // Why it could not be made, when it is not open.
    int error() const { return m_error; }
    // Shared by the files made in it (UploadFile), so it stays open as long as any of them.
    const std::shared_ptr<const Descriptor> &descriptor() const { return m_folder; }
    QString path() const { return m_path; }

private:
    QByteArray m_name;
    QString m_path;
    std::shared_ptr<const Descriptor> m_folder;
    int m_error = 0;
};
