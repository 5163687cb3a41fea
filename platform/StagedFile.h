#pragma once
#include <QString>
#include <sys/types.h>

namespace platform {

// Why a file could not be created or written, as a few words for a message ("permission denied").
QString FileErrorReason(int errorNumber);

// A file written under a hidden temporary name in its target's folder and moved over the target
// only once it is complete, so a failed or interrupted write never harms what the target names.
// Paths may carry undecodable bytes (platform/NativePath.h).
class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile(); // discards a file not committed
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Checks the target and creates the temporary file. Refuses a target that exists and is not a
    // regular file (a device, a FIFO, a folder, a link leading nowhere) or that may not be written.
    // Stale temporary files that killed runs left in the folder are removed first.
    bool Begin(const QString& target);
    // Where the writer writes: a name QFile can open.
    QString WritePath() const { return writePath_; }
    // Starts putting what was written so far on the disk without waiting for it, so that Commit,
    // which must wait until all of it is there, has little left to wait for.
    void StartWriteback();
    // Moves the written file over the target.
    bool Commit();
    // Removes the temporary file, if it is still the one this object created.
    void Discard();
    bool Active() const { return fd_ >= 0; }
    // The reason of the last refusal or failure, in words (empty when none).
    QString Reason() const { return reason_; }

private:
    bool Fail(const QString& reason);
    bool StillOurs() const;
    void Close();

    int dirFd_ = -1; // the target's folder
    int fd_ = -1;    // the temporary file, locked while this object holds it
    QByteArray tempName_;
    QByteArray targetName_;
    QString writePath_;
    QString reason_;
    mode_t keepMode_ = 0; // the replaced file's permissions, when there was one
    bool replacing_ = false;
};

// Removes the temporary files that runs killed while writing left in folder (files of this
// program whose process is gone); answers how many.
int RemoveStaleStagedFiles(const QString& folder);

} // namespace platform
