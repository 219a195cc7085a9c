# The summary's picture, drawn by scripts/plot_stats.py from a small run.
add_test(NAME plot.stats_png
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_plot.sh $<TARGET_FILE:tandoscan>
                 ${CMAKE_CURRENT_BINARY_DIR}/plot)
set_tests_properties(plot.stats_png PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
# The HTML report, made by scripts/report_stats.py and opened in headless
# Chromium; docs/chr20_report.html among the pages.
add_test(NAME plot.report_html
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_report.sh $<TARGET_FILE:tandoscan>
                 ${CMAKE_CURRENT_BINARY_DIR}/report)
set_tests_properties(plot.report_html PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
