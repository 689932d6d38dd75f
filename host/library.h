// Loading a module and reaching into it: dlopen natively, LoadLibrary in the
// Windows build.  The module's bitmaps come from its resources (Windows) or
// from the NativeBitmaps table the native build puts in the shared object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace host::library {

// Opens a module; on failure returns null and sets error.  The path goes to
// the system in its native form (wide characters on Windows), so folders
// named beyond ASCII load as they are spelt.
void* Open(const std::filesystem::path& path, std::string& error);
void  Close(void* library);
void* Symbol(void* library, const char* name);

// The handle a gauge receives in InstallGauge.
void* Handle(void* library);

// The bytes of bitmap resource number, starting with its BITMAPINFOHEADER.
bool FindBitmap(void* library, int number, const uint8_t*& data, size_t& size);

// Calls observer(module) whenever the module calls DisableThreadLibraryCalls
// (the call itself still happens).
void ObserveThreadLibraryCalls(void* library, void (*observer)(void* module));

}  // namespace host::library
