// The standard headers most of the libraries' sources include, compiled once into a precompiled header
// that every compile of the libraries starts from (cmake/VeltoBuild.cmake, velto_library). Headers few
// sources take stay out: a larger precompiled header costs every compile more to load than it saves.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>
