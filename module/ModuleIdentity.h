// The module's texts, constant and shared by every analyzer and reader.
#pragma once

namespace moduleText {
constexpr char kService[] = "VORN Image File Service";
constexpr char kReader[] = "VORN Image File Reader";
constexpr char kFormatName[] = "FLIC";
constexpr char kDescription[] = "Quelvar FLI/FLC Reader";
constexpr char kCopyright[] = "Copyright (C) 2026 Quelvar. FLI/FLC reader module.";
}  // namespace moduleText
