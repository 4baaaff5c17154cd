// The metadata mark that tells an extended CAN frame with a small identifier from a standard one.
#pragma once

// Metadata with which the CAN device marks a received frame with a 29-bit identifier below 0x800: the one
// case in which the identifier bytes alone do not tell an extended frame from a standard one.
inline constexpr char kCanExtendedFrameMetadata[] = "CanExtendedFrame";
