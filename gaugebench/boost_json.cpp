// Boost.JSON compiled once for the whole program (see CMakeLists.txt).
#include <boost/json/src.hpp>
