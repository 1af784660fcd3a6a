/*
 * Opens a file by engine name through one of four interchangeable backends and forwards the work
 * to it. TFile::Open resolves the name to a path and a kind, builds the matching TFileData, and
 * stores it in mData only once its own Open has succeeded. A null mData is therefore the single
 * sign of a closed handle. The free functions wrap a heap TFile, so what FileOpen returns has to
 * end in FileClose.
 */
#include "core/foundation/TFile.h"

#include <unistd.h>

#include <filesystem>

#include "core/foundation/FileNames.h"

namespace VO50 {

namespace {

// The byte after the prefix must be '/', so "/home/ab/x" does not count as lying below "/home/a".
// A path equal to the folder gives false, and the length test before it makes p[n] a valid read.
// The folder is expected without a trailing slash.
bool StartsWithFolder(const str& path, const str& folder) {
    if (folder.IsEmpty()) return false;
    const int n = folder.ByteLength();
    if (path.ByteLength() <= n) return false;
    const char* p = path.CStr();
    return std::string_view(p, size_t(n)) == folder.CStr() && p[n] == '/';
}

// Creates the folders that lead to path, below the user or common folder when
// the path lies there.
void CreateFoldersFor(const str& path) {
    str user, common, desktop;
    GetFileFolders(user, common, desktop);
    std::string base;
    std::string rest = path.CStr();
    for (const str* folder : {&user, &common}) {
        if (StartsWithFolder(path, *folder)) {
            base = folder->CStr();
            rest = rest.substr(base.size() + 1);
            break;
        }
    }
    size_t start = 0;
    // Only components followed by a slash become folders, so the file name at the end is left
    // alone. For "/tmp/a/b.txt" the empty first component sets base to "/", then "/tmp" and
    // "/tmp/a" are tested and made if missing, and "b.txt" stays in rest.
    for (size_t slash = rest.find('/'); slash != std::string::npos; slash = rest.find('/', start)) {
        const std::string component = rest.substr(start, slash - start);
        start = slash + 1;
        if (base.empty() && component.empty()) {
            base = "/";  // an absolute path outside the known folders
            continue;
        }
        if (component.empty()) continue;
        base = base.empty() ? component : (base.back() == '/' ? base + component : base + "/" + component);
        // The error_code overloads do not throw. A folder that could not be made shows up later,
        // when opening the file itself fails.
        std::error_code ec;
        if (!std::filesystem::exists(base, ec)) std::filesystem::create_directory(base, ec);
    }
}

}  // namespace

TFile::TFile() {
    InitFileLocks();
}

TFile::~TFile() {
    Close();
}

bool TFile::Open(const str& name, int mode) {
    Close();
    // The view stops at the first zero byte, so the length test also turns away a longer name with
    // a zero hidden after "buffer:". This kind skips name resolution.
    if (std::string_view(name.CStr()) == "buffer:" && name.ByteLength() == 7) {
        mData = std::make_unique<TStringFileData>();
        mData->Open(str(), mode);
        return true;
    }
    FilePathKind kind = FilePathKind::kDisk;
    const str path = ResolveFileEntry(name, mode < 1, &kind);
    if (path.IsEmpty()) return false;

    std::unique_ptr<TFileData> data;
    if (kind == FilePathKind::kPack) {
        data = std::make_unique<TFlatFileMap>();
    } else if (kind == FilePathKind::kMemory) {
        data = std::make_unique<TMemoryFile>();
    } else {
        // fopen can create a file but not the folders above it, so they have to exist before the
        // backend opens.
        if (mode >= 1) CreateFoldersFor(path);
        data = std::make_unique<TDiskFileData>();
    }
    // On failure the local pointer destroys the backend, and the handle stays closed because Close
    // ran at the top.
    if (!data->Open(path, mode)) return false;
    mData = std::move(data);
    return true;
}

void TFile::Close() {
    if (mData) mData->Close();
    mData.reset();
}

size_t TFile::Read(void* buffer, size_t count) {
    return mData ? mData->Read(buffer, count) : 0;
}

size_t TFile::Write(const void* buffer, size_t count) {
    return mData ? mData->Write(buffer, count) : 0;
}

size_t TFile::WriteString(const str& text) {
    return mData ? mData->Write(text.CStr(), size_t(text.ByteLength())) : 0;
}

void TFile::Seek(int64_t offset, int origin) {
    if (mData) mData->Seek(offset, origin);
}

int64_t TFile::Tell() {
    return mData ? mData->Tell() : -1;
}

int64_t TFile::GetSize() {
    return mData ? mData->GetSize() : 0;
}

bool TFile::Eof() {
    return mData ? mData->Eof() : true;
}

void TFile::UngetChar() {
    if (mData) mData->UngetChar();
}

uint8_t* TFile::GetBuffer() {
    return mData ? mData->GetBuffer() : nullptr;
}

// --- free functions ---------------------------------------------------------

TFile* FileOpen(const str& name, int mode) {
    auto* file = new TFile;
    if (!file->Open(name, mode)) {
        delete file;
        return nullptr;
    }
    return file;
}

TFile* FileOpenChars(const char* name, int mode) {
    return FileOpen(str(name), mode);
}

void FileClose(TFile* file) {
    delete file;
}

size_t FileRead(TFile* file, void* buffer, size_t count) {
    return file ? file->Read(buffer, count) : 0;
}

size_t FileWrite(TFile* file, const void* buffer, size_t count) {
    return file ? file->Write(buffer, count) : 0;
}

void FileSeek(TFile* file, int64_t offset, int origin) {
    if (file) file->Seek(offset, origin);
}

int64_t FileTell(TFile* file) {
    return file ? file->Tell() : -1;
}

bool FileEof(TFile* file) {
    return file ? file->Eof() : true;
}

int FileGetChar(TFile* file) {
    // A disk file reports its end only after a read has hit it, so the count from Read is tested
    // as well. Going through uint8_t makes the byte 0xFF come back as 255, distinct from -1.
    if (!file || file->Eof()) return -1;
    uint8_t c = 0;
    return file->Read(&c, 1) == 1 ? int(c) : -1;
}

void FileUngetChar(TFile* file) {
    if (file) file->UngetChar();
}

bool FileIsClosed(TFile* file) {
    return !file || !file->IsOpen();
}

char* FileGetLine(TFile* file, char* buffer, int size) {
    if (!buffer || size < 1) return nullptr;
    int n = 0;
    if (file) {
        // One byte is kept free for the terminator. A line longer than size - 1 bytes is handed
        // out in pieces over several calls.
        while (n < size - 1) {
            char c = 0;
            if (file->Read(&c, 1) != 1) break;
            if (c == '\n') {
                buffer[n++] = c;
                break;
            }
            if (c == '\r') {
                // "\r\n" is one line end, kept as "\n"; a lone "\r" ends the
                // line too and stays in it.
                char next = 0;
                if (file->Read(&next, 1) == 1) {
                    if (next == '\n') {
                        buffer[n++] = '\n';
                        break;
                    }
                    // The byte after a lone "\r" belongs to the next line, so it is given back.
                    // From "a\rb" this call returns "a\r" and the next one starts at "b".
                    file->Seek(-1, kSeekCurrent);
                }
                buffer[n++] = c;
                break;
            }
            buffer[n++] = c;
        }
    }
    buffer[n] = 0;
    // A last line without a line end is still a line; only an empty read at
    // the end of the file says there is nothing more.
    if (n == 0 && FileEof(file)) return nullptr;
    // Pointing at the terminator lets the caller get the line length as the result minus buffer.
    return buffer + n;
}

bool FileExists(const str& name) {
    return ResolveFileName(name, true).IsNotEmpty();
}

bool FileExistsChars(const char* name) {
    return FileExists(str(name));
}

bool FileAccessible(const str& path, int mode) {
    if (path.IsEmpty()) return false;
    // A mode other than 6 tests reading only.
    const int how = mode == 6 ? (R_OK | W_OK) : R_OK;
    return access(path.CStr(), how) == 0;
}

}  // namespace VO50
