// DOS in the simulated PC: files through the SYS: volume, standard output,
// standard error and the console, program start and residency.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "kit.h"
#include "netshell.h"
#include "resident/reset.h"
#include "rt/doserr.h"
#include "rt/heap.h"
#include "rt/startup.h"
#include "sim_pc.h"

namespace sim {

namespace {

// The entry of dir whose name equals name without regard to case.
std::string find_entry(const std::string& dir, const std::string& name) {
    // The result carries the name as the host spells it, which a host that minds case needs to
    // open it. An unreadable folder and a missing name both give an empty string.
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return "";
    std::string found;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = dir + "/" + e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

}  // namespace

std::string SimPC::host_path(const std::string& dos_path) const {
    std::string path = dos_path;
    if (path.size() < 4 || strncasecmp(path.c_str(), "SYS:", 4) != 0 || volume_dir.empty()) return "";
    path = path.substr(4);
    std::string current = volume_dir;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty()) {
            if (end == path.size()) break;
            continue;
        }
        // readdir lists these two names as well, so without this test a path could climb out of
        // volume_dir.
        if (part == "." || part == "..") return "";
        current = find_entry(current, part);
        if (current.empty()) return "";
        if (end == path.size()) break;
    }
    return current;
}

namespace {

// A DOS path as the served files are keyed: upper case, \ between names.
std::string dos_key(const std::string& path) {
    std::string key = path;
    for (char& c : key) {
        if (c == '/') c = '\\';
        else if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

}  // namespace

// Keeps the pointer, not a copy: the caller must leave the bytes in place while the file is served
// or open. Serving the same path again swaps the data for later opens; handles already open go on
// reading the old bytes.
void SimPC::serve_file(const std::string& dos_path, const void* data, size_t size) {
    std::string key = dos_key(dos_path);
    for (ServedFile& f : served_)
        if (f.path == key) {
            f.data = static_cast<const uint8_t*>(data);
            f.size = size;
            return;
        }
    served_.push_back(ServedFile{key, static_cast<const uint8_t*>(data), size});
}

// nth counts from 1, so 1 makes the very next open fail and 0 turns the fault off. It fires once,
// then opens work again.
void SimPC::fail_open(uint32_t nth, int16_t error) {
    opens_to_fault_ = nth;
    open_fault_ = error;
}

void SimPC::fail_read(uint32_t nth, int16_t error) {
    reads_to_fault_ = nth;
    read_fault_ = error;
}

// 0 and a handle for a served file; -1 when no served file has that path;
// a DOS error when the path names one of their folders.
int16_t SimPC::open_served(const std::string& path, uint16_t* handle) {
    std::string key = dos_key(path);
    while (key.size() > 4 && key.back() == '\\') key.pop_back();
    for (const ServedFile& f : served_) {
        if (f.path == key) {
            // Served and host files share files_, so together they may hold 15 handles.
            if (files_.size() >= 15) return DOS_TOO_MANY_FILES;
            uint16_t h = next_handle_++;
            files_[h] = OpenFile{nullptr, f.data, f.size, 0};
            *handle = h;
            return 0;
        }
    }
    // Folders aren't stored, they follow from the served paths: SYS:PUB\A.DAT makes SYS:PUB a
    // folder. The test for the backslash after the key keeps SYS:PU from passing as one.
    for (const ServedFile& f : served_)
        if (key == "SYS:" || (f.path.size() > key.size() && f.path.compare(0, key.size(), key) == 0 &&
                              f.path[key.size()] == '\\'))
            return DOS_ACCESS_DENIED;
    return -1;
}

int16_t SimPC::open_file(const std::string& dos_path, uint16_t* handle) {
    ++file_opens;
    // Counted before the path is looked at, so opens that would fail anyway use up the count too.
    if (opens_to_fault_ > 0 && --opens_to_fault_ == 0) return open_fault_;
    bool is_sys = dos_path.size() >= 4 && strncasecmp(dos_path.c_str(), "SYS:", 4) == 0;
    if (!is_sys) return DOS_PATH_NOT_FOUND;
    if (!served_.empty()) {
        // A served file or folder hides one of the same name in volume_dir; only -1 goes on to the
        // host.
        int16_t served = open_served(dos_path, handle);
        if (served >= 0) return served;
    }
    std::string path = host_path(dos_path);
    if (path.empty()) {
        // Tells a missing file from a missing folder: for SYS:PUB\X.DAT the error is
        // DOS_FILE_NOT_FOUND if SYS:PUB exists, else DOS_PATH_NOT_FOUND.
        size_t slash = dos_path.find_last_of("\\/");
        std::string dir = slash == std::string::npos ? "SYS:" : dos_path.substr(0, slash);
        bool dir_ok = dir == "SYS:" || !host_path(dir).empty();
        if (!dir_ok && !served_.empty()) {
            // The folder may exist through served files alone; DOS_ACCESS_DENIED is how
            // open_served reports that.
            uint16_t ignored = 0;
            dir_ok = open_served(dir, &ignored) == DOS_ACCESS_DENIED;
        }
        return dir_ok ? DOS_FILE_NOT_FOUND : DOS_PATH_NOT_FOUND;
    }
    // DOS opens files only: a folder is refused.
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return DOS_ACCESS_DENIED;
    if (files_.size() >= 15) return DOS_TOO_MANY_FILES;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return DOS_ACCESS_DENIED;
    uint16_t h = next_handle_++;
    files_[h] = OpenFile{f, nullptr, 0, 0};
    *handle = h;
    return 0;
}

int16_t SimPC::read_file(uint16_t handle, void* buffer, uint16_t length, uint16_t* got) {
    auto it = files_.find(handle);
    if (it == files_.end()) return DOS_INVALID_HANDLE;
    ++file_reads;
    OpenFile& file = it->second;
    // Taken before the read moves it, because fault records where the failing read began.
    long position = file.host != nullptr ? std::ftell(file.host) : static_cast<long>(file.position);
    auto fault = [&](int16_t error) {
        if (first_read_fault_at < 0) first_read_fault_at = position;
        return error;
    };
    if (reads_to_fault_ > 0 && --reads_to_fault_ == 0) return fault(read_fault_);
    // Bytes before fail_read_at stay readable. With fail_read_at 1000, a read of 512 at 512 is cut
    // to 488 and succeeds; the next one, at 1000, fails.
    if (fail_read_at >= 0 && position + length > fail_read_at) {
        if (position >= fail_read_at) return fault(DOS_READ_FAULT);
        length = static_cast<uint16_t>(fail_read_at - position);
    }
    if (file.host != nullptr) {
        *got = static_cast<uint16_t>(std::fread(buffer, 1, length, file.host));
        return 0;
    }
    // A seek may have left the position past the end; the test keeps the unsigned subtraction from
    // wrapping, and such a read succeeds with 0 bytes.
    size_t left = file.position < file.size ? file.size - file.position : 0;
    size_t n = length < left ? length : left;
    if (n > 0) std::memcpy(buffer, file.data + file.position, n);
    file.position += n;
    *got = static_cast<uint16_t>(n);
    return 0;
}

int16_t SimPC::seek_file(uint16_t handle, int32_t offset, uint8_t whence, int32_t* position) {
    auto it = files_.find(handle);
    if (it == files_.end()) return DOS_INVALID_HANDLE;
    // Fires once, and only on a valid handle; a bad handle leaves it armed.
    if (fail_next_seek != 0) {
        int16_t error = fail_next_seek;
        fail_next_seek = 0;
        return error;
    }
    OpenFile& file = it->second;
    if (file.host != nullptr) {
        int origin = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
        if (std::fseek(file.host, offset, origin) != 0) return DOS_SEEK_ERROR;
        *position = static_cast<int32_t>(std::ftell(file.host));
        return 0;
    }
    // Worked out in 64 bits so that the sum can't overflow. In a file of 100 bytes, whence 2 with
    // offset -20 gives 80; a target below 0 is refused and the position stays.
    int64_t base = whence == 0 ? 0 : whence == 1 ? static_cast<int64_t>(file.position)
                                                 : static_cast<int64_t>(file.size);
    int64_t target = base + offset;
    if (target < 0) return DOS_SEEK_ERROR;
    file.position = static_cast<size_t>(target);
    *position = static_cast<int32_t>(target);
    return 0;
}

int16_t SimPC::close_file(uint16_t handle) {
    auto it = files_.find(handle);
    if (it == files_.end()) return DOS_INVALID_HANDLE;
    if (it->second.host != nullptr) std::fclose(it->second.host);
    files_.erase(it);
    return 0;
}

void SimPC::write_output(Output stream, const char* text, uint16_t length) {
    std::string piece(text, length);
    // Neighbouring writes to one stream join into one chunk, so the chunks keep the order in which
    // the streams took turns.
    if (!output.empty() && output.back().stream == stream) output.back().text += piece;
    else output.push_back(OutputChunk{stream, piece});
    for (char c : piece) {
        // Recorded here and kept from teletype, which would record a second beep.
        if (c == '\a') {
            beeps.push_back("bel");
            continue;
        }
        // teletype's line feed keeps the column, so the carriage return must go first for the next
        // line to start at the left.
        if (c == '\n') teletype('\r');
        teletype(c);
    }
}

RunResult SimPC::run_program(const std::vector<std::string>& args) {
    if (program_running_) throw std::logic_error("a program is already running");
    // The resident copy, if any, keeps its own start-up state: this copy
    // is a new load of the same image.
    LoadState resident_state = load_state();
    bool had_resident = kit_->our_copy_resident();

    std::vector<std::string> storage = args;
    storage.insert(storage.begin(), "C:\\ORTOLANS.COM");
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(&s[0]);
    argv.push_back(nullptr);

    RunResult result;
    output.clear();
    program_running_ = true;
    uint16_t parent_psp = current_psp;
    current_psp = psp_segment_;
    ::psp_segment = psp_segment_;
    heap_reserve = 128;
    rt_take_vectors();
    try {
        result.exit_code = program_main(static_cast<int>(storage.size()), argv.data());
        rt_exit_vectors();
    } catch (const ProgramExit& e) {
        result.exit_code = e.code;
        rt_exit_vectors();
    } catch (const ProgramResident&) {
        result.resident = true;
    } catch (...) {
        program_running_ = false;
        current_psp = parent_psp;
        throw;
    }
    program_running_ = false;
    current_psp = parent_psp;
    if (!result.resident) shell_->end_of_job();
    result.output = output;
    if (had_resident && !result.resident) {
        restore_load_state(resident_state);
    }
    return result;
}

void SimPC::terminate_resident(uint16_t paragraphs) { throw ProgramResident{paragraphs}; }

void SimPC::int21(Regs& r) {
    uint8_t ah = hi_byte(r.ax);
    switch (ah) {
    case 0x31: terminate_resident(r.dx);
    case SHELL_CAPTURE_FLAGS:
    case SHELL_CAPTURE:
    case SHELL_TABLES:
    case SHELL_CONNECTION:
        if (shell_->loaded) shell_->int21(r);
        else r.ax = make_word(ah, 0);
        break;
    default: r.flags |= FLAG_CARRY; r.ax = 1; break;
    }
}

}  // namespace sim
