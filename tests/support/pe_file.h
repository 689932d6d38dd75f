// The PE reader of the host library (host/pe_file.h), by the names the tests
// have always used for it.
#pragma once

#include "host/pe_file.h"

namespace testing_support {

using host::DescribeSections;
using host::kPeFile32BitMachine;
using host::kPeFileDll;
using host::kPeFileExecutableImage;
using host::kPeFileRelocsStripped;
using host::kPeMachineI386;
using host::kPeResourceBitmap;
using host::kPeResourceVersion;
using host::kPeSectionCode;
using host::kPeSectionExecute;
using host::kPeSectionInitializedData;
using host::kPeSectionRead;
using host::kPeSectionUninitializedData;
using host::kPeSectionWrite;
using host::ParsePe;
using host::ParseVersionInfo;
using host::PeBitmap;
using host::PeError;
using host::PeExport;
using host::PeFile;
using host::PeImport;
using host::PeImportedFunction;
using host::PeResource;
using host::PeSection;
using host::PeVersionInfo;
using host::PeVersionString;
using host::ReadPeFile;

}  // namespace testing_support
