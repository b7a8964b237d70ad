/*
 * Chooses the storage class from the shape of `where`; `callTime` goes to PostgreSQL only, a file
 * ignores it.
 */
#include "Storage.h"

#include "PostgresStorage.h"
#include "SqliteStorage.h"

namespace hollowmere {

std::unique_ptr<Storage> OpenStorage(const std::string& where, std::chrono::milliseconds callTime) {
  if (IsPostgresUrl(where)) return std::make_unique<PostgresStorage>(where, 8, callTime);
  return std::make_unique<SqliteStorage>(where);
}

}  // namespace hollowmere
