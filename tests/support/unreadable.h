#pragma once

// A program file that is there and yet cannot be read, in either of two ways: a file of mode
// 0200, or a folder in its place. Root reads a file whatever its permission bits, so a case
// of the first way runs its program as an ordinary user (BecomeOrdinaryUser, in a child).

#include <string>

namespace testing_support {

enum class Unreadable { kNoReadPermission, kFolderInItsPlace };
inline constexpr Unreadable kUnreadableWays[] = {Unreadable::kNoReadPermission,
                                                 Unreadable::kFolderInItsPlace};
const char* Describe(Unreadable way);

// Makes what is at `path` unreadable: its bytes kept in a file of mode 0200 (the file is written
// with `bytes` when it is not there), or a folder in its place (a file there is moved aside).
void MakeUnreadable(const std::string& path, Unreadable way, const std::string& bytes = {});
// Undoes that: the file opened to its owner, or the folder replaced by a file of `bytes`.
void MakeReadable(const std::string& path, Unreadable way, const std::string& bytes);
// What stands at `path`: "(folder)", "(nothing)", "(mode changed)" for a file no longer of
// mode 0200, or that file's bytes.
std::string StandingThere(const std::string& path);

// In a child about to run the program: becomes an ordinary user owning `tree` when `way` needs
// one. Empty, or why it cannot.
std::string BecomeUserFor(Unreadable way, const std::string& tree);

}  // namespace testing_support
