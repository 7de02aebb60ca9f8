#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// A string of at most 255 bytes, as every path, description and message of the program is.
// Building, assigning and appending cut whatever goes beyond 255 bytes. The text is always
// followed by a zero byte, so c_str() hands it to the window system without a copy.
class CountedString {
 public:
  static constexpr std::size_t kCapacity = 255;

  CountedString() = default;
  CountedString(const char* text) { Assign(text ? std::string_view(text) : std::string_view()); }
  CountedString(std::string_view text) { Assign(text); }
  CountedString(const std::string& text) { Assign(text); }

  CountedString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  CountedString& operator=(const char* text) {
    return *this = text ? std::string_view(text) : std::string_view();
  }
  CountedString& operator=(const std::string& text) { return *this = std::string_view(text); }
  CountedString& operator+=(std::string_view text) {
    std::size_t room = kCapacity - length_;
    std::size_t taken = text.size() < room ? text.size() : room;
    // An empty view may carry no storage at all; memcpy must not be handed its null pointer.
    if (taken != 0) std::memcpy(text_ + length_, text.data(), taken);
    length_ = static_cast<std::uint8_t>(length_ + taken);
    text_[length_] = '\0';
    return *this;
  }
  CountedString& operator+=(char c) { return *this += std::string_view(&c, 1); }

  friend CountedString operator+(CountedString left, std::string_view right) {
    left += right;
    return left;
  }
  friend CountedString operator+(CountedString left, char right) {
    left += right;
    return left;
  }
  friend CountedString operator+(std::string_view left, const CountedString& right) {
    CountedString result(left);
    result += right.view();
    return result;
  }
  friend CountedString operator+(const char* left, const CountedString& right) {
    return std::string_view(left) + right;
  }

  friend bool operator==(const CountedString& left, const CountedString& right) {
    return left.view() == right.view();
  }
  friend bool operator==(const CountedString& left, std::string_view right) {
    return left.view() == right;
  }
  friend bool operator==(const CountedString& left, const char* right) {
    return left.view() == std::string_view(right);
  }
  friend bool operator==(const CountedString& left, const std::string& right) {
    return left.view() == std::string_view(right);
  }

  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  const char* c_str() const { return text_; }
  std::string_view view() const { return std::string_view(text_, length_); }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }
  char operator[](std::size_t index) const { return text_[index]; }

  // Keeps the first `count` bytes (no effect when the text is shorter).
  void Truncate(std::size_t count) {
    if (count < length_) {
      length_ = static_cast<std::uint8_t>(count);
      text_[length_] = '\0';
    }
  }

 private:
  void Assign(std::string_view text) {
    length_ = 0;
    text_[0] = '\0';
    *this += text;
  }

  std::uint8_t length_ = 0;
  char text_[kCapacity + 1] = {};
};
