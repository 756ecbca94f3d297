#pragma once

// A station exit. Exits carry no data yet.
class MetroExit {};
