/*
 * Converts each end to minutes before subtracting, not the difference.
 */
#include "Classes/Journey/JourneyLeg.h"

#include "Classes/Journey/JourneyTime.h"

int JourneyLeg::rideMinutes() const {
    return JourneyTime::minutes(arrive) - JourneyTime::minutes(depart);
}
