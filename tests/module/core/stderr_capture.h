/*
 * Redirects std::cerr into a string stream for the guard's lifetime and puts the earlier buffer
 * back when the guard is destroyed.
 */
#pragma once
// Collects what is written to std::cerr while it lives.

#include <iostream>
#include <sstream>
#include <string>

class StderrCapture {
public:
    StderrCapture() : previous_(std::cerr.rdbuf(captured_.rdbuf())) {}
    ~StderrCapture() { std::cerr.rdbuf(previous_); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text() const { return captured_.str(); }

private:
    // Declared before previous_, so it already exists when the constructor hands its buffer to
    // std::cerr.
    std::ostringstream captured_;
    std::streambuf* previous_;
};
