// The source of the object libraries that precompile the test programs' common headers
// (tests/support/CommonHeaders.h, CommonWindowHeaders.h; cmake/VeltoBuild.cmake): it adds nothing to them.
