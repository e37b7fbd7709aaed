#pragma once

/// \file
/// The error the 3DS reader raises and the texts of its messages.

#include <driftfield/Platform/Core/Exceptions.h>

namespace driftfield {

/// The error every 3DS reading failure other than a short stream raises.
class E3DSError : public Exception {
public:
  using Exception::Exception;
};

inline constexpr const char *S3DSNoMemory = "Not enough memory to complete operation.";
inline constexpr const char *S3DSInvalidChunk = "An invalid Chunk structure was encountered while reading\r"
                                                "the database. Usually caused by a corrupt database or file.";
inline constexpr const char *S3DSNoDatabase = "The database passed as an argument has not be created yet.";
inline constexpr const char *S3DSWrongDatabase = "The database passed as an argument is the wrong kind of\r"
                                                 "database for this function.";
inline constexpr const char *S3DSWrongObject =
    "The Name passed to the functions exists but is not the type of object asked for.\r"
    "For example asking for a mesh object with the GetCameraByName3DS function.";

} // namespace driftfield
