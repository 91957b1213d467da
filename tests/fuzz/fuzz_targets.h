#pragma once

// The fuzz targets, shared by the fuzzers and by the test that replays their corpus.
// Each aborts when what it feeds breaks a rule of the terminal.

#include <cstddef>
#include <cstdint>

// Received bytes in, log entry and readout out.
int fuzzReceivedBytes(const std::uint8_t* data, std::size_t size);

// Any text drawn as the readout draws it.
int fuzzCaption(const std::uint8_t* data, std::size_t size);

// Any bytes as a recording read back.
int fuzzRecording(const std::uint8_t* data, std::size_t size);
