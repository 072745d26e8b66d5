// A stream buffer whose every write fails, leaving `reason` in errno as
// write(2) does (ENOSPC for a full disk, EBADF for a closed descriptor), or
// 0, as a stream that says nothing of why.
#pragma once

#include <cerrno>
#include <streambuf>

namespace sparkvale {

class FailingBuffer : public std::streambuf {
 public:
  explicit FailingBuffer(int reason) : reason_(reason) {}

 protected:
  int_type overflow(int_type) override {
    errno = reason_;
    return traits_type::eof();
  }
  std::streamsize xsputn(const char*, std::streamsize) override {
    errno = reason_;
    return 0;
  }

 private:
  int reason_;
};

}  // namespace sparkvale
