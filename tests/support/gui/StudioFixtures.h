#pragma once

#include "VornDBCore/Models/DatabaseConnectionProfile.h"

#include <filesystem>
#include <vector>

namespace vorn::test {

// Seven saved connections covering every engine and every environment, with fixed ids and dates,
// so views and screenshots show the same list on every run.
std::vector<vorndb::DatabaseConnectionProfile> studioFixtureProfiles();

// Saves the fixture profiles as the connection list of a store in `folder` (made when missing).
void writeStudioFixtureProfiles(const std::filesystem::path &folder);

// The shop database script (customers, products with pictures, orders with JSON details and their
// lines, about 40 rows) and a fresh SQLite file made from it. Throws std::runtime_error when the
// file cannot be made.
std::filesystem::path shopSQLPath();
void createShopDatabase(const std::filesystem::path &file);

} // namespace vorn::test
