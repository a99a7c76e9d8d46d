#pragma once

// The image viewer library: "showNetImage" opens a small window that
// downloads the picture at the address (UTF-8) and shows it.
extern "C" {
using ImvoraShowNetImage = void (*)(const char *url);
}
