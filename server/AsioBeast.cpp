// Asio (with its OpenSSL streams) and Beast, compiled once here rather than inline in every
// source that uses them: the server's sources are built with BOOST_ASIO_SEPARATE_COMPILATION
// and BOOST_BEAST_SEPARATE_COMPILATION (server/CMakeLists.txt), so they hold only declarations.
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
