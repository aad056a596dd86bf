// Windows' files under the seam: the program's own name and the bounded whole-file read, with
// non-ASCII folder names, devices and pipes that must not block, and names that name nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace fs = std::filesystem;
using backend::sys::TReadFile;

namespace {

// The seam takes names in UTF-8. P.string() would convert to the process's narrow code page
// instead, which may have no Korean letters; u8string does not depend on it.
std::string Utf8(const fs::path& P) {
  const std::u8string s = P.u8string();
  return std::string(s.begin(), s.end());
}

std::vector<uint8_t> Pattern(size_t N) {
  std::vector<uint8_t> b(N);
  // Gives 1, 8, 15 and so on, modulo 256. As 7 is odd, no value repeats within 256 bytes, so a
  // lost or moved byte shows in the comparison.
  for (size_t i = 0; i < N; i++) b[i] = static_cast<uint8_t>(i * 7 + 1);
  return b;
}

void Write(const fs::path& P, const std::vector<uint8_t>& Bytes) {
  // Binary mode keeps a byte 10 from becoming 13 10. The temporary stream closes at the end of the
  // statement, so the file is complete before it is read.
  std::ofstream(P, std::ios::binary)
      .write(reinterpret_cast<const char*>(Bytes.data()),
             static_cast<std::streamsize>(Bytes.size()));
}

class Win32Files : public ::testing::Test {
 protected:
  fs::path Root;
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folders. An
    // id can come round again, hence the removal before the folder is made.
    Root = fs::temp_directory_path() / ("dm_files_" + std::to_string(GetCurrentProcessId()));
    RemoveRoot();
    fs::create_directories(Root);
  }
  void TearDown() override { RemoveRoot(); }
  // With the prefix that lifts MAX_PATH, for the folders deeper than that.
  void RemoveRoot() {
    std::error_code ec;
    // Windows takes a path with this prefix literally, so it must be absolute first. The error
    // code overload does not throw when removal fails.
    fs::remove_all(fs::path(L"\\\\?\\" + fs::absolute(Root).wstring()), ec);
  }
};

TEST_F(Win32Files, ReadsWholeFilesAndRefusesWhatIsNoFile) {
  const std::vector<uint8_t> good = Pattern(100);
  HANDLE pipe = INVALID_HANDLE_VALUE;
  // Make runs in the loop, just before its own read, so each fixture is created only when its case
  // comes up.
  struct TCase {
    const char* Name;
    std::function<std::optional<std::string>()> Make;  // the name to read; none = no fixture
    size_t MaxBytes;
    TReadFile Expect;
  };
  const std::vector<TCase> cases = {
      {"a plain file",
       [&] {
         Write(Root / "0.bmp", good);
         return Utf8(Root / "0.bmp");
       },
       100, TReadFile::Ok},
      {"in folders with non-ASCII names",
       [&] {
         const fs::path dir = Root / u8"Bilder für 그림" / u8"예제";
         fs::create_directories(dir);
         Write(dir / "0.bmp", good);
         return Utf8(dir / "0.bmp");
       },
       100, TReadFile::Ok},
      {"past MAX_PATH (as the manifest allows)",
       [&] {
         // Folder names of 60 letters are added until the path has at least 300 characters, past
         // the 260 of MAX_PATH, while each single name stays within the file system's limit.
         fs::path dir = Root;
         while (dir.wstring().size() < 300) dir /= std::wstring(60, L'd');
         fs::create_directories(dir);
         Write(dir / "0.bmp", good);
         return Utf8(dir / "0.bmp");
       },
       100, TReadFile::Ok},
      {"forward slashes",
       [&] {
         Write(Root / "1.bmp", good);
         std::string name = Utf8(Root / "1.bmp");
         for (char& c : name) c = c == '\\' ? '/' : c;
         return name;
       },
       100, TReadFile::Ok},
      {"one byte over the bound",
       [&] {
         // 100 bytes against a bound of 99. The plain file has exactly 100 for a bound of 100 and
         // must be read, so the bound is inclusive.
         Write(Root / "2.bmp", good);
         return Utf8(Root / "2.bmp");
       },
       99, TReadFile::TooLarge},
      {"an empty file",
       [&] {
         Write(Root / "3.bmp", {});
         return Utf8(Root / "3.bmp");
       },
       100, TReadFile::Ok},
      {"missing", [&] { return Utf8(Root / "missing.bmp"); }, 100, TReadFile::CannotOpen},
      {"a directory",
       [&] {
         fs::create_directory(Root / "dir.bmp");
         return Utf8(Root / "dir.bmp");
       },
       100, TReadFile::CannotOpen},
      {"the NUL device", [] { return std::string("NUL"); }, 100, TReadFile::CannotOpen},
      {"the NUL device in a folder", [&] { return Utf8(Root / "NUL"); }, 100,
       TReadFile::CannotOpen},
      {"a named pipe with nobody writing (must not block)",
       [&]() -> std::optional<std::string> {
         const std::wstring name =
             L"\\\\.\\pipe\\dm_files_" + std::to_wstring(GetCurrentProcessId());
         // Outbound means that a client may open the pipe for reading, but nothing is ever
         // written, so a plain read would wait. The handle stays open until after the loop; closed
         // earlier, the name would merely be missing.
         pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                 4096, 4096, 0, nullptr);
         if (pipe == INVALID_HANDLE_VALUE) return std::nullopt;
         return "\\\\.\\pipe\\dm_files_" + std::to_string(GetCurrentProcessId());
       },
       100, TReadFile::CannotOpen},
      {"an empty name", [] { return std::string(); }, 100, TReadFile::CannotOpen},
      {"a name with a NUL in it",
       [&] {
         // The file exists under the part before the NUL, so a reader that cut the name there
         // would return Ok.
         Write(Root / "4.bmp", good);
         return Utf8(Root / "4.bmp") + std::string(1, '\0') + "x";
       },
       100, TReadFile::CannotOpen},
      {"a name that is not UTF-8", [&] { return Utf8(Root) + "\\\xC3(.bmp"; }, 100,
       TReadFile::CannotOpen},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::optional<std::string> name = c.Make();
    if (!name) {
      std::printf("[  SKIP    ] %s: no fixture here\n", c.Name);
      continue;
    }
    // Starts with contents, so that a read which leaves old bytes behind, on failure or for an
    // empty file, is noticed.
    std::vector<uint8_t> bytes = {1, 2, 3};
    const DWORD start = GetTickCount();
    EXPECT_EQ(static_cast<int>(backend::sys::ReadFile(*name, c.MaxBytes, bytes)),
              static_cast<int>(c.Expect));
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    EXPECT_LT(GetTickCount() - start, 2000u);
    if (c.Expect == TReadFile::Ok) {
      // The empty file is recognised by its case name, so the two strings must change together.
      EXPECT_EQ(bytes, std::string(c.Name) == "an empty file" ? std::vector<uint8_t>{} : good);
    } else {
      // Holds for TooLarge as well: no first part of the file may be handed back.
      EXPECT_TRUE(bytes.empty());
    }
  }
  if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
}

TEST(Win32Exe, NameIsTheFullUtf8PathOfThisProgram) {
  const std::string exe = backend::sys::ExeName();
  ASSERT_GT(exe.size(), 3u);
  // Skips the drive letter and expects a path such as C:\, so the program has to be started from a
  // drive, not a network share path.
  EXPECT_EQ(exe.substr(1, 2), ":\\") << exe;
  const std::string tail = "\\dm_win32_files_tests.exe";
  // Without this check the subtraction below could wrap round for a short name, and substr would
  // throw.
  ASSERT_GE(exe.size(), tail.size());
  EXPECT_EQ(exe.substr(exe.size() - tail.size()), tail);
  EXPECT_STREQ(backend::sys::PathDelimiters(), "\\/:");
}

}  // namespace
