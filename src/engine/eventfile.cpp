/*
 * Reads and changes a file of fixed-size event records, numbered from 1, so that a write or
 * removal stopped partway can be put right. A single record is changed in place, but only after an
 * undo journal holding its old and new bytes has been synced. Whole-file changes are written to a
 * temporary file, which then replaces the event file. Every writer first calls
 * prepareForWriting(), which finishes or drops an interrupted replacement and undoes an
 * interrupted write. Readers go through a Snapshot, which shows an interrupted write's record as
 * it was without touching the file.
 */
#include "eventfile.h"

#include "fileerror.h"
#include "osfile.h"
#include "undojournal.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

namespace kalvor {

namespace {

// Records read per block by readBlocks(), so memory stays bounded for a large file.
constexpr int kBlockRecords = 64;
constexpr std::uint64_t kRecordSize = eventrec::kSize;

std::uint64_t offsetOf(int n) {
    // Records are numbered from 1, so record 3 starts at 2 * kRecordSize.
    return static_cast<std::uint64_t>(n - 1) * kRecordSize;
}

bool fileExists(const std::filesystem::path& p) {
    std::error_code ec;
    // symlink_status, so a link whose target is gone still counts as present; any error other than
    // a missing file or folder is thrown.
    const auto status = std::filesystem::symlink_status(p, ec);
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        throw FileError("Cannot look for " + p.string() + ": " + ec.message());
    return std::filesystem::exists(status);
}

// Removes a file left by a failed write; a failure to do so changes nothing for the caller.
void discardFile(const std::filesystem::path& p) noexcept {
    std::error_code ignored;
    std::filesystem::remove(p, ignored);
}

void removeFile(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::remove(p, ec);
    if (ec)
        throw FileError("Cannot delete " + p.string() + ": " + ec.message());
}

[[noreturn]] void eventFileFull() {
    throw FileError("The event file is full: it holds at most " + std::to_string(EventFile::kMaxRecords) + " events.");
}

// Refuses a record number outside 1..last, for a file of `count` records.
void checkRecordNumber(int n, int last, int count) {
    if (n < 1 || n > last)
        throw FileError("There is no event number " + std::to_string(n) + " (the event file holds " +
                        std::to_string(count) + ").");
}

// The record count of a file of `size` bytes, refusing files larger than the program can keep.
int checkedCount(std::uint64_t size, const std::filesystem::path& path) {
    const std::uint64_t records = EventFile::countForSize(size);
    if (records > static_cast<std::uint64_t>(EventFile::kMaxRecords))
        throw FileError("The event file " + path.string() + " holds " + std::to_string(records) +
                        " records, more than the " + std::to_string(EventFile::kMaxRecords) +
                        " Kalvor can keep: it is not an event file of Kalvor's, or it is damaged. Kalvor "
                        "leaves it untouched; move it aside to start with an empty one.");
    return static_cast<int>(records);
}

// The journal's bytes, read whole (a longer file is no journal of ours).
std::vector<unsigned char> readJournal(const std::filesystem::path& path) {
    // One byte more than a journal can be, so a longer file reads as longer than kSize and is not
    // taken for a journal.
    std::vector<unsigned char> bytes(UndoJournal::kSize + 1);
    const std::optional<OsFile> file = OsFile::openForReading(path);
    bytes.resize(file ? file->readAt(0, bytes) : 0);
    return bytes;
}

// Whether the journal fits `file` as it is now: the write it was made for, stopped at some point.
bool journalFits(const UndoJournal& journal, const OsFile& file) {
    eventrec::Bytes now{};
    // A read at or past the end of the file passes on only the bytes that were there.
    const std::size_t got = file.readAt(journal.offset(), now);
    return journal.fits(file.identity(), file.size(), std::span(now).first(got));
}

// Puts the record and the file's length back as the journal keeps them.
void undo(OsFile& file, const UndoJournal& journal) {
    // Old bytes go back only where the file had them; for an append at the old end, offset equals
    // oldFileSize, nothing is written, and the truncation below removes the added record.
    if (journal.offset() < journal.oldFileSize) {
        // A last record that was shorter than a full record before the write gets back only its
        // old length.
        const auto kept = std::min<std::uint64_t>(kRecordSize, journal.oldFileSize - journal.offset());
        file.writeAt(journal.offset(), std::span(journal.oldBytes).first(static_cast<std::size_t>(kept)));
    }
    if (file.size() > journal.oldFileSize)
        file.truncate(journal.oldFileSize);
    file.sync();
}

} // namespace

// An open event file as readers see it: `size` bytes, with the record of an interrupted write as
// it was before that write.
struct EventFile::Snapshot {
    std::optional<OsFile> file;
    std::uint64_t size = 0;
    std::optional<UndoJournal> undone;

    std::size_t readAt(std::uint64_t offset, std::span<unsigned char> buffer) const {
        if (!file || offset >= size)
            return 0;
        // Never reads past `size`, which can be the length before an interrupted append.
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
        const std::size_t got = file->readAt(offset, buffer.first(wanted));
        if (undone) {
            // Where the buffer overlaps the interrupted record, the old bytes are what counts.
            const std::uint64_t begin = std::max(offset, undone->offset());
            // Only the part of this read that overlaps the interrupted record, and lies below the
            // old file length, is replaced.
            const std::uint64_t end = std::min({offset + got, undone->offset() + kRecordSize, undone->oldFileSize});
            for (std::uint64_t i = begin; i < end; ++i)
                buffer[static_cast<std::size_t>(i - offset)] =
                    undone->oldBytes[static_cast<std::size_t>(i - undone->offset())];
        }
        return got;
    }
};

EventFile::EventFile(const std::filesystem::path& folder) : path_(folder / kFileName) {}

EventFile::Paths EventFile::locate() const {
    Paths paths{path_, tempPath(), journalPath()};
    std::error_code ec;
    // Through a link, the target is what gets replaced, and the temporary file and journal sit
    // beside it.
    if (std::filesystem::is_symlink(path_, ec)) {
        paths.file = std::filesystem::weakly_canonical(path_, ec);
        if (ec)
            throw FileError("Cannot follow the link " + path_.string() + ": " + ec.message());
        paths.temp = paths.file.parent_path() / kTempName;
        paths.journal = paths.file.parent_path() / kJournalName;
    }
    return paths;
}

EventFile::Snapshot EventFile::openForReading() {
    const Paths paths = locate();
    Snapshot snapshot;
    snapshot.file = OsFile::openForReading(paths.file);
    if (!snapshot.file && fileExists(paths.temp)) {
        // An older writer's removal stopped between its delete and its rename: the new file is whole.
        snapshot.file = OsFile::openForReading(paths.temp);
    } else if (!snapshot.file) {
        // With no file at all, an empty one is made where allowed; otherwise the snapshot has no
        // file and reads as zero records.
        snapshot.file = OsFile::createIfAllowed(paths.file);
        if (snapshot.file)
            syncFolderOf(paths.file);
    }
    if (!snapshot.file)
        return snapshot;
    snapshot.size = snapshot.file->size();
    // Refuses an oversized file before anything is read from it.
    checkedCount(snapshot.size, paths.file);
    if (fileExists(paths.journal)) {
        const std::optional<UndoJournal> journal = UndoJournal::decode(readJournal(paths.journal));
        // A journal that does not fit the file is only ignored here; undoInterruptedWrite() is
        // what sets it aside.
        if (journal && journalFits(*journal, *snapshot.file)) {
            snapshot.undone = journal;
            snapshot.size = journal->oldFileSize;
        }
    }
    return snapshot;
}

EventFile::Paths EventFile::prepareForWriting() {
    const Paths paths = locate();
    // The removal is settled first, so that the journal is checked against the file that will
    // stay.
    recoverInterruptedRemoval(paths);
    undoInterruptedWrite(paths);
    return paths;
}

void EventFile::recoverInterruptedRemoval(const Paths& paths) {
    if (!fileExists(paths.temp))
        return;
    // With both files present, the temporary one is an unfinished copy and is deleted; with only
    // the temporary one present, the old file was already deleted, and the rename is finished.
    if (fileExists(paths.file))
        removeFile(paths.temp);
    else
        replaceFile(paths.temp, paths.file);
}

void EventFile::undoInterruptedWrite(const Paths& paths) {
    if (!fileExists(paths.journal))
        return;
    const std::vector<unsigned char> bytes = readJournal(paths.journal);
    const std::optional<UndoJournal> journal = UndoJournal::decode(bytes);
    if (!journal) {
        const auto head = static_cast<std::ptrdiff_t>(std::min(bytes.size(), UndoJournal::kMagic.size()));
        // An empty file counts as ours, since its zero-length head matches; so does any file no
        // longer than a journal that starts with the magic as far as it goes.
        const bool ours = bytes.size() <= UndoJournal::kSize &&
                          std::equal(bytes.begin(), bytes.begin() + head, UndoJournal::kMagic.begin());
        if (!ours) {
            setAside(paths, "it is not a journal of this version of Kalvor");
            return;
        }
        // Torn while it was written: the record itself was not touched yet.
        removeFile(paths.journal);
        syncFolderOf(paths.journal);
        return;
    }
    std::optional<OsFile> file = OsFile::openForReading(paths.file);
    // A journal whose identity, size or current bytes do not fit the file is not applied, so the
    // old bytes are not written into a file that was replaced since.
    if (!file || !journalFits(*journal, *file)) {
        setAside(paths, "the event file was replaced or changed after the write it belongs to");
        return;
    }
    // The read handle is dropped before the file is opened for writing.
    file.reset();
    OsFile writable = OsFile::openOrCreate(paths.file);
    undo(writable, *journal);
    writable.close();
    // The journal is removed only after the undo is synced, so a crash in between undoes the same
    // write again.
    removeFile(paths.journal);
    syncFolderOf(paths.journal);
}

void EventFile::setAside(const Paths& paths, const std::string& why) {
    const std::filesystem::path aside = paths.journal.parent_path() / kSetAsideName;
    // The journal that cannot be applied is renamed to kSetAsideName rather than deleted, and the
    // next writer no longer meets it.
    replaceFile(paths.journal, aside);
    notices_.push_back("An unfinished change to the event file, " + paths.journal.string() + ", was not applied: " +
                       why + ". It is kept as " + aside.string() + "; the events are as the event file holds them.");
}

std::vector<std::string> EventFile::takeNotices() {
    // Returns the queued notices and leaves the list empty.
    return std::exchange(notices_, {});
}

std::optional<std::string> EventFile::whyNotWritable() const {
    return kalvor::whyNotWritable(locate().file);
}

template <typename Write> void EventFile::replaceThroughTemp(const Paths& paths, Write&& write) {
    try {
        OsFile target = OsFile::createEmpty(paths.temp);
        write(target);
        // Synced before replaceFile(), so the new contents are on disk before the swap.
        target.sync();
        target.close();
        replaceFile(paths.temp, paths.file);
    } catch (const FileError&) {
        // On any failure the partial temporary file is removed and the error rethrown.
        discardFile(paths.temp);
        throw;
    }
}

template <typename Visit> void EventFile::readBlocks(Snapshot& snapshot, Visit&& visit) {
    const int records = static_cast<int>(countForSize(snapshot.size));
    std::vector<unsigned char> block(kBlockRecords * kRecordSize);
    // With 130 records, the blocks start at 1, 65 and 129, and the last holds 2 records.
    for (int first = 1; first <= records; first += kBlockRecords) {
        const int n = std::min(kBlockRecords, records - first + 1);
        const std::span<unsigned char> bytes(block.data(), static_cast<std::size_t>(n) * kRecordSize);
        const std::size_t got = snapshot.readAt(offsetOf(first), bytes);
        // Bytes beyond what was read become zeros, so a record cut short at the end is decoded
        // from zero padding.
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(got), bytes.end(), 0);
        // visit returns false to stop early, and forEach() passes its own visitor's false on this
        // way.
        if (!visit(first, n, std::span<const unsigned char>(bytes)))
            return;
    }
}

int EventFile::count() {
    return static_cast<int>(countForSize(openForReading().size));
}

eventrec EventFile::read(int n) {
    const Snapshot snapshot = openForReading();
    const int records = static_cast<int>(countForSize(snapshot.size));
    checkRecordNumber(n, records, records);
    eventrec::Bytes bytes{};
    snapshot.readAt(offsetOf(n), bytes);
    return eventrec::decode(bytes);
}

void EventFile::write(int n, const eventrec& record) {
    // Checked before any file is touched.
    if (n > kMaxRecords)
        eventFileFull();
    const Paths paths = prepareForWriting();
    UndoJournal journal;
    {
        OsFile file = OsFile::openOrCreate(paths.file);
        journal.oldFileSize = file.size();
        const int records = checkedCount(journal.oldFileSize, paths.file);
        // A number up to one past the last is allowed, and records + 1 appends a record.
        checkRecordNumber(n, records + 1, records);
        journal.record = static_cast<std::uint32_t>(n);
        journal.file = file.identity();
        // For an append there is nothing at this place to read into oldBytes.
        file.readAt(offsetOf(n), journal.oldBytes);
        journal.newBytes = record.encode();
    }
    try {
        // The journal is whole and synced, folder included, before the record is touched, so a
        // crash while the record is written finds a journal to undo it by.
        OsFile out = OsFile::createEmpty(paths.journal);
        out.writeAt(0, journal.encode());
        out.sync();
        out.close();
        syncFolderOf(paths.journal);
    } catch (const FileError&) {
        discardFile(paths.journal);
        throw;
    }
    try {
        OsFile file = OsFile::openOrCreate(paths.file);
        file.writeAt(journal.offset(), journal.newBytes);
        file.sync();
        file.close();
        // Removed only after the new record is synced, so the journal covers every moment the
        // record may be half-written.
        removeFile(paths.journal);
        syncFolderOf(paths.journal);
    } catch (const FileError&) {
        // A write reported failed leaves the record as it was. Where even that cannot be done, the
        // journal stays, and the next operation on the file undoes the write.
        try {
            OsFile file = OsFile::openOrCreate(paths.file);
            undo(file, journal);
            file.close();
            removeFile(paths.journal);
            syncFolderOf(paths.journal);
        } catch (const FileError&) {
        }
        throw;
    }
}

void EventFile::remove(int r) {
    const Paths paths = prepareForWriting();
    Snapshot source = openForReading();
    const int records = static_cast<int>(countForSize(source.size));
    // r must name an existing record; the copy skips it and closes the gap.
    checkRecordNumber(r, records, records);
    replaceThroughTemp(paths, [&](OsFile& target) {
        std::uint64_t written = 0;
        readBlocks(source, [&](int first, int n, std::span<const unsigned char> bytes) {
            for (int i = 0; i < n; ++i) {
                if (first + i == r)
                    continue;
                target.writeAt(written, bytes.subspan(static_cast<std::size_t>(i) * kRecordSize, kRecordSize));
                written += kRecordSize;
            }
            return true;
        });
        // The reading handle is closed before replaceThroughTemp() swaps in the temporary file.
        source.file.reset();
    });
}

void EventFile::forEach(const std::function<bool(int, const eventrec&)>& visit) {
    Snapshot snapshot = openForReading();
    readBlocks(snapshot, [&](int first, int n, std::span<const unsigned char> bytes) {
        for (int i = 0; i < n; ++i)
            if (!visit(first + i,
                       eventrec::decode(bytes.subspan(static_cast<std::size_t>(i) * kRecordSize, kRecordSize))))
                return false;
        return true;
    });
}

std::vector<double> EventFile::readAllWhen() {
    Snapshot snapshot = openForReading();
    std::vector<double> when;
    when.reserve(static_cast<std::size_t>(countForSize(snapshot.size)));
    readBlocks(snapshot, [&](int, int n, std::span<const unsigned char> bytes) {
        // readWhen() gets each record's bytes, one record wide.
        for (int i = 0; i < n; ++i)
            when.push_back(readWhen(bytes.subspan(static_cast<std::size_t>(i) * kRecordSize).first<eventrec::kSize>()));
        return true;
    });
    return when;
}

FileContents EventFile::readAll() {
    const Snapshot snapshot = openForReading();
    const int records = static_cast<int>(countForSize(snapshot.size));
    FileContents contents;
    contents.records.resize(static_cast<std::size_t>(records));
    if (records > 0) {
        const std::span<unsigned char> all(contents.records.front().data(),
                                           static_cast<std::size_t>(records) * kRecordSize);
        const std::size_t got = snapshot.readAt(0, all);
        std::fill(all.begin() + static_cast<std::ptrdiff_t>(got), all.end(), 0);
        // The bytes of the last record that are in the file: a full record, or less when the file
        // ends inside it.
        contents.lastLength =
            static_cast<std::size_t>(std::min<std::uint64_t>(snapshot.size - offsetOf(records), kRecordSize));
    }
    return contents;
}

void EventFile::replaceAll(const FileContents& contents) {
    std::vector<std::span<const unsigned char>> pieces;
    // Taken as one span over the records' storage, byteSize() bytes long.
    if (!contents.records.empty())
        pieces.emplace_back(contents.records.front().data(), static_cast<std::size_t>(contents.byteSize()));
    replaceAll(pieces);
}

void EventFile::replaceAll(const std::vector<std::span<const unsigned char>>& pieces) {
    std::uint64_t bytes = 0;
    for (const auto& piece : pieces)
        bytes += piece.size();
    // The limit is checked on the new contents before any file is touched.
    if (countForSize(bytes) > static_cast<std::uint64_t>(kMaxRecords))
        eventFileFull();
    const Paths paths = prepareForWriting();
    // A file beyond the limit is never replaced: it is not one of Kalvor's.
    if (const std::optional<OsFile> existing = OsFile::openForReading(paths.file))
        checkedCount(existing->size(), paths.file);
    replaceThroughTemp(paths, [&](OsFile& target) {
        std::uint64_t written = 0;
        for (const auto& piece : pieces) {
            target.writeAt(written, piece);
            written += piece.size();
        }
    });
}

} // namespace kalvor
