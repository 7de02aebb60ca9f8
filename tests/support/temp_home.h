#pragma once

// A program home and drives of a test's own, in a fresh temporary directory that goes away
// with the fixture.

#include <ctime>
#include <set>
#include <string>
#include <string_view>

namespace testing_support {

class TempHome {
 public:
  // Makes <root>/xdg, points XDG_DATA_HOME at it, resets the file services and makes the
  // program's home (<root>/xdg/mirrabel) the current directory.
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  // Points XDG_DATA_HOME at this home again, resets the file services and makes the home the
  // current directory: a test with two homes (two machines) switches between them.
  void MakeCurrent() const;

  const std::string& Root() const { return root_; }
  std::string Home() const;     // host path of the program's home
  std::string HomeDos() const;  // its DOS path, "C:\...\mirrabel"

  // Makes the folder <root>/drive-<letter>, links dosdevices/<letter>: to it and takes it as a
  // mounted volume. Returns the folder's host path.
  std::string MapDrive(char letter);
  // Links dosdevices/<letter>: to `host_dir`, named as the place of a volume (as an /etc/fstab
  // entry names it), without taking it as mounted: present only while the real mount table
  // shows a volume mounted there.
  void LinkDrive(char letter, const std::string& host_dir);

  // Plain host-side file access for setting up and checking a case.
  static void WriteFile(const std::string& host_path, std::string_view bytes);
  static std::string ReadFile(const std::string& host_path);
  static bool Exists(const std::string& host_path);
  // The names in a host folder, without "." and "..".
  static std::set<std::string> NamesIn(const std::string& folder);
  static void SetMtime(const std::string& host_path, std::time_t utc);
  static std::time_t Mtime(const std::string& host_path);
  // Fills the volume that holds `folder` to its last byte, with the file `folder`/filler.
  static void FillVolume(const std::string& folder);

 private:
  std::string root_;
};

}  // namespace testing_support
