#include "eventfile.h"

#include "fileerror.h"
#include "osfile.h"
#include "redojournal.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace kalvor {

namespace {

constexpr int kBlockRecords = 64;
constexpr std::uint64_t kRecordSize = eventrec::kSize;

std::uint64_t offsetOf(int n) {
    return static_cast<std::uint64_t>(n - 1) * kRecordSize;
}

bool fileExists(const std::filesystem::path& p) {
    std::error_code ec;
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

// The record count of an open file, refusing files larger than the program can keep.
int checkedCount(const OsFile& file, const std::filesystem::path& path) {
    const std::uint64_t records = EventFile::countForSize(file.size());
    if (records > static_cast<std::uint64_t>(EventFile::kMaxRecords))
        throw FileError("The event file " + path.string() + " holds " + std::to_string(records) +
                        " records, more than the " + std::to_string(EventFile::kMaxRecords) +
                        " Kalvor can keep: it is not an event file of Kalvor's, or it is damaged. Kalvor "
                        "leaves it untouched; move it aside to start with an empty one.");
    return static_cast<int>(records);
}

} // namespace

EventFile::EventFile(const std::filesystem::path& folder) : path_(folder / kFileName) {}

EventFile::Paths EventFile::prepare() {
    Paths paths{path_, tempPath(), journalPath()};
    std::error_code ec;
    if (std::filesystem::is_symlink(path_, ec)) {
        paths.file = std::filesystem::weakly_canonical(path_, ec);
        if (ec)
            throw FileError("Cannot follow the link " + path_.string() + ": " + ec.message());
        paths.temp = paths.file.parent_path() / kTempName;
        paths.journal = paths.file.parent_path() / kJournalName;
    }
    recoverInterruptedRemoval(paths);
    applyJournal(paths);
    return paths;
}

void EventFile::recoverInterruptedRemoval(const Paths& paths) {
    if (!fileExists(paths.temp))
        return;
    if (fileExists(paths.file))
        removeFile(paths.temp);
    else
        replaceFile(paths.temp, paths.file);
}

void EventFile::applyJournal(const Paths& paths) {
    if (!fileExists(paths.journal))
        return;
    {
        OsFile journal = OsFile::openOrCreate(paths.journal);
        RedoJournal::Bytes bytes{};
        const std::size_t got = journal.readAt(0, bytes);
        journal.close();
        if (const auto entry = RedoJournal::decode(std::span(bytes).first(got))) {
            OsFile file = OsFile::openOrCreate(paths.file);
            const int records = checkedCount(file, paths.file);
            const int n = static_cast<int>(entry->record);
            if (n >= 1 && n <= records + 1) {
                ++changes_;
                file.writeAt(offsetOf(n), entry->bytes);
                file.sync();
            }
            file.close();
        }
    }
    removeFile(paths.journal);
    syncFolderOf(paths.journal);
}

template <typename Write> void EventFile::replaceThroughTemp(const Paths& paths, Write&& write) {
    try {
        OsFile target = OsFile::createEmpty(paths.temp);
        write(target);
        target.sync();
        target.close();
        replaceFile(paths.temp, paths.file);
    } catch (const FileError&) {
        discardFile(paths.temp);
        throw;
    }
}

template <typename Visit> void EventFile::readBlocks(OsFile& file, int records, Visit&& visit) {
    std::vector<unsigned char> block(kBlockRecords * kRecordSize);
    for (int first = 1; first <= records; first += kBlockRecords) {
        const int n = std::min(kBlockRecords, records - first + 1);
        const std::span<unsigned char> bytes(block.data(), static_cast<std::size_t>(n) * kRecordSize);
        const std::size_t got = file.readAt(offsetOf(first), bytes);
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(got), bytes.end(), 0);
        if (!visit(first, n, std::span<const unsigned char>(bytes)))
            return;
    }
}

int EventFile::count() {
    const Paths paths = prepare();
    return checkedCount(OsFile::openOrCreate(paths.file), paths.file);
}

eventrec EventFile::read(int n) {
    const Paths paths = prepare();
    OsFile file = OsFile::openOrCreate(paths.file);
    const int records = checkedCount(file, paths.file);
    checkRecordNumber(n, records, records);
    eventrec::Bytes bytes{};
    file.readAt(offsetOf(n), bytes);
    return eventrec::decode(bytes);
}

void EventFile::write(int n, const eventrec& record) {
    if (n > kMaxRecords)
        eventFileFull();
    const Paths paths = prepare();
    OsFile file = OsFile::openOrCreate(paths.file);
    const std::uint64_t oldSize = file.size();
    const int records = checkedCount(file, paths.file);
    checkRecordNumber(n, records + 1, records);
    ++changes_;
    RedoJournal entry;
    entry.record = static_cast<std::uint32_t>(n);
    entry.bytes = record.encode();
    try {
        OsFile journal = OsFile::createEmpty(paths.journal);
        journal.writeAt(0, entry.encode());
        journal.sync();
        journal.close();
        syncFolderOf(paths.journal);
    } catch (const FileError&) {
        discardFile(paths.journal);
        throw;
    }
    try {
        file.writeAt(offsetOf(n), entry.bytes);
        file.sync();
        file.close();
    } catch (const FileError&) {
        // The write failed with the program still running: undo it rather than redo it, so that a
        // failure reported to the user leaves the stored events as they were.
        discardFile(paths.journal);
        if (n > records) {
            // A partly written new record would count as an event of its own.
            try {
                OsFile again = OsFile::openOrCreate(paths.file);
                again.truncate(oldSize);
                again.sync();
            } catch (const FileError&) {
            }
        }
        throw;
    }
    removeFile(paths.journal);
    syncFolderOf(paths.journal);
}

void EventFile::remove(int r) {
    const Paths paths = prepare();
    OsFile source = OsFile::openOrCreate(paths.file);
    const int records = checkedCount(source, paths.file);
    checkRecordNumber(r, records, records);
    ++changes_;
    replaceThroughTemp(paths, [&](OsFile& target) {
        std::uint64_t written = 0;
        readBlocks(source, records, [&](int first, int n, std::span<const unsigned char> bytes) {
            for (int i = 0; i < n; ++i) {
                if (first + i == r)
                    continue;
                target.writeAt(written, bytes.subspan(static_cast<std::size_t>(i) * kRecordSize, kRecordSize));
                written += kRecordSize;
            }
            return true;
        });
        source.close();
    });
}

void EventFile::forEach(const std::function<bool(int, const eventrec&)>& visit) {
    const Paths paths = prepare();
    OsFile file = OsFile::openOrCreate(paths.file);
    readBlocks(file, checkedCount(file, paths.file), [&](int first, int n, std::span<const unsigned char> bytes) {
        for (int i = 0; i < n; ++i)
            if (!visit(first + i,
                       eventrec::decode(bytes.subspan(static_cast<std::size_t>(i) * kRecordSize, kRecordSize))))
                return false;
        return true;
    });
}

std::vector<double> EventFile::readAllWhen() {
    const Paths paths = prepare();
    OsFile file = OsFile::openOrCreate(paths.file);
    const int records = checkedCount(file, paths.file);
    std::vector<double> when;
    when.reserve(static_cast<std::size_t>(records));
    readBlocks(file, records, [&](int, int n, std::span<const unsigned char> bytes) {
        for (int i = 0; i < n; ++i)
            when.push_back(readWhen(bytes.subspan(static_cast<std::size_t>(i) * kRecordSize).first<eventrec::kSize>()));
        return true;
    });
    return when;
}

FileContents EventFile::readAll() {
    const Paths paths = prepare();
    OsFile file = OsFile::openOrCreate(paths.file);
    const std::uint64_t size = file.size();
    const int records = checkedCount(file, paths.file);
    FileContents contents;
    contents.records.resize(static_cast<std::size_t>(records));
    if (records > 0) {
        const std::span<unsigned char> all(contents.records.front().data(),
                                           static_cast<std::size_t>(records) * kRecordSize);
        const std::size_t got = file.readAt(0, all);
        std::fill(all.begin() + static_cast<std::ptrdiff_t>(got), all.end(), 0);
        contents.lastLength = static_cast<std::size_t>(std::min<std::uint64_t>(size - offsetOf(records), kRecordSize));
    }
    return contents;
}

void EventFile::replaceAll(const FileContents& contents) {
    std::vector<std::span<const unsigned char>> pieces;
    if (!contents.records.empty())
        pieces.emplace_back(contents.records.front().data(), static_cast<std::size_t>(contents.byteSize()));
    replaceAll(pieces);
}

void EventFile::replaceAll(const std::vector<std::span<const unsigned char>>& pieces) {
    std::uint64_t bytes = 0;
    for (const auto& piece : pieces)
        bytes += piece.size();
    if (countForSize(bytes) > static_cast<std::uint64_t>(kMaxRecords))
        eventFileFull();
    const Paths paths = prepare();
    ++changes_;
    replaceThroughTemp(paths, [&](OsFile& target) {
        std::uint64_t written = 0;
        for (const auto& piece : pieces) {
            target.writeAt(written, piece);
            written += piece.size();
        }
    });
}

} // namespace kalvor
