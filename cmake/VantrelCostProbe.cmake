# Included after project() by scripts/build_cost.sh (CMAKE_PROJECT_INCLUDE): every compile and link
# runs through scripts/cost_probe.sh, which appends its CPU time to <build folder>/cost_probe.log.
set(_vantrel_probe "${CMAKE_CURRENT_LIST_DIR}/../scripts/cost_probe.sh ${CMAKE_BINARY_DIR}/cost_probe.log")
set_property(GLOBAL PROPERTY RULE_LAUNCH_COMPILE "${_vantrel_probe} compile")
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${_vantrel_probe} link")
