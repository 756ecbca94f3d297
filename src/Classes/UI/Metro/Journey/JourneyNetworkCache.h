#pragma once

#include "Classes/Journey/JourneyNetwork.h"

#include <memory>

class MetroDBHelper;

// The planner's network of the city on screen, read from the metro database
// and built once: it is built again when another city is asked for, or when
// an update changed the city's lines (their ids and versions).
namespace JourneyNetworkCache {

// The city's network (empty when the database cannot be read or the city has
// no lines); null only without a database.
std::shared_ptr<const JourneyNetwork> networkForCity(int cityId, MetroDBHelper *db);
// Forgets the network held (tests).
void clear();

} // namespace JourneyNetworkCache
