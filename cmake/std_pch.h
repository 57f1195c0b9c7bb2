// The standard headers most of the tree's sources include, precompiled once
// for all the targets that share the build's ordinary flags (see
// TvoStdPch.cmake). A source still includes what it uses: this header only
// saves parsing them again in every file.
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
