# The layers of the libraries under src/, lowest first: util -> edf, raw, resample, settings ->
# sites, store -> importer, exporter -> form -> cli, gui, win, python. A layer's sources are in
# src/<layer>, or in the folder CORVANE_LAYER_DIR_<layer> names (python/ for the Python module).
# CORVANE_USES_<layer> names the layers a layer builds on directly; it may include the headers of
# those layers and, through their public links, of the layers they build on in turn, and nothing
# above. The link lines (corvane_use_layers) and the include check (check_layers.cmake, run by
# ctest) both read this table, so it is the one place to change.
set(CORVANE_LAYERS util edf raw resample settings sites store importer exporter form cli gui
  win python)
set(CORVANE_USES_util "")
set(CORVANE_USES_edf util)
set(CORVANE_USES_raw util)
set(CORVANE_USES_resample util)
set(CORVANE_USES_settings util)
set(CORVANE_USES_sites edf util)
set(CORVANE_USES_store settings util)
set(CORVANE_USES_importer edf raw resample sites store util)
set(CORVANE_USES_exporter edf raw store util)
set(CORVANE_USES_form importer edf raw resample sites util)
set(CORVANE_USES_cli importer exporter edf raw settings sites store util)
set(CORVANE_USES_gui form importer sites store util)
set(CORVANE_USES_win form importer sites store util)
set(CORVANE_USES_python importer exporter raw store util)
set(CORVANE_LAYER_DIR_python python)

# A layer builds only on layers listed before it, so the table has no cycle.
foreach(_layer IN LISTS CORVANE_LAYERS)
  list(FIND CORVANE_LAYERS ${_layer} _rank)
  foreach(_used IN LISTS CORVANE_USES_${_layer})
    list(FIND CORVANE_LAYERS ${_used} _used_rank)
    if(_used_rank LESS 0 OR NOT _used_rank LESS _rank)
      message(FATAL_ERROR "layer ${_layer} cannot build on ${_used}: not a lower layer")
    endif()
  endforeach()
endforeach()

# Every layer `layer` may include: itself and the layers it builds on, directly or through them.
function(corvane_layers_allowed layer out_var)
  set(allowed ${layer})
  set(pending ${CORVANE_USES_${layer}})
  while(pending)
    list(POP_FRONT pending used)
    if(NOT used IN_LIST allowed)
      list(APPEND allowed ${used})
      list(APPEND pending ${CORVANE_USES_${used}})
    endif()
  endwhile()
  set(${out_var} ${allowed} PARENT_SCOPE)
endfunction()

# Links `target` to the libraries of the layers `layer` builds on, with `scope` (PUBLIC for a
# library, PRIVATE for a program).
function(corvane_use_layers target scope layer)
  foreach(used IN LISTS CORVANE_USES_${layer})
    target_link_libraries(${target} ${scope} corvane_${used})
  endforeach()
endfunction()
