// The makers of the study classes (Monte Carlo, random values, optimisation) in the object factory.
#pragma once

#include <string>
#include <vector>

namespace velto::studies {
void InstallStudyMakers();
std::vector<std::string> StudyMakerClasses();
}  // namespace velto::studies
