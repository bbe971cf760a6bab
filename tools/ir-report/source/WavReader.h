#pragma once

#include <string>
#include <vector>

namespace korvane
{

/** One response file, read and checked against the library's exact layout. */
struct ResponseFile
{
    std::vector<float> left, right;
    std::vector<unsigned char> bytes;
    std::vector<std::string> layoutErrors; // empty when every header field is as required
};

/** Parses the bytes of a response file. Missing or truncated data leave the sample vectors
    empty and name the problem in layoutErrors. */
ResponseFile parseResponseFile (std::vector<unsigned char> bytes);

ResponseFile readResponseFile (const std::string& path);

} // namespace korvane
