// The two storages every service test runs against: a SQLite file in a temporary
// folder, or a fresh database on the throwaway PostgreSQL cluster the test run
// started (its URL in HM_TEST_POSTGRES; see tools/pg-cluster). Without that variable
// (the test program run by hand) the PostgreSQL cases are skipped, saying why.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

namespace hmtest {

enum class Backend { Sqlite, Postgres };

inline void PrintTo(Backend b, std::ostream* os) { *os << (b == Backend::Sqlite ? "Sqlite" : "Postgres"); }

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

inline const char* kNoPostgres =
    "HM_TEST_POSTGRES is not set: run through ctest (its postgres fixture starts a throwaway cluster) "
    "or set it to a postgresql:// URL";

// The cluster's URL with another database name.
inline std::string WithDatabase(const std::string& url, const std::string& name) {
  const auto query = url.find('?');
  const auto slash = url.rfind('/', query);
  return url.substr(0, slash + 1) + name + (query == std::string::npos ? "" : url.substr(query));
}

// Runs one statement on the cluster's maintenance database; its error, empty when fine.
inline std::string OnCluster(const std::string& sql) {
  const char* url = std::getenv("HM_TEST_POSTGRES");
  if (!url) return kNoPostgres;
  PGconn* c = PQconnectdb(url);
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  std::string error;
  if (PQstatus(c) != CONNECTION_OK) {
    error = PQerrorMessage(c);
  } else {
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) error = PQresultErrorMessage(r);
    PQclear(r);
  }
  PQfinish(c);
  return error;
}

// One test's database, removed when it goes. `where` is what the server's --db or
// --scores takes; empty when the backend is not there (the test is skipped then).
class TestDatabase {
 public:
  explicit TestDatabase(Backend backend) : backend_(backend) {
    char pattern[] = "/tmp/hm-storage-XXXXXX";
    if (const char* made = ::mkdtemp(pattern)) folder_ = made;
    if (backend == Backend::Sqlite) {
      where = (folder_ / "leaderboard.db").string();
      return;
    }
    const char* url = std::getenv("HM_TEST_POSTGRES");
    if (!url) return;
    static std::atomic<int> made{0};
    name_ = "hm_test_" + std::to_string(::getpid()) + "_" + std::to_string(made++);
    error = OnCluster("DROP DATABASE IF EXISTS " + name_ + "; ");
    if (error.empty()) error = OnCluster("CREATE DATABASE " + name_);
    if (error.empty()) where = WithDatabase(url, name_);
  }
  ~TestDatabase() {
    if (!name_.empty()) OnCluster("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  Backend Kind() const { return backend_; }
  const std::filesystem::path& Folder() const { return folder_; }

  std::string where, error;

 private:
  Backend backend_;
  std::filesystem::path folder_;
  std::string name_;
};

// In a fixture's SetUp: skips the test when its backend is not there, fails it when
// the backend is there but the database could not be made.
#define HM_NEED_DATABASE(db)                                 \
  do {                                                       \
    if ((db).Kind() == ::hmtest::Backend::Postgres && !std::getenv("HM_TEST_POSTGRES")) \
      GTEST_SKIP() << ::hmtest::kNoPostgres;                 \
    ASSERT_TRUE((db).error.empty()) << (db).error;           \
  } while (0)

}  // namespace hmtest
