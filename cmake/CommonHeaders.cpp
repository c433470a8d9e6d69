// The source of the object library that precompiles the libraries' common headers (cmake/CommonHeaders.h,
// cmake/VeltoBuild.cmake): it adds nothing to them.
