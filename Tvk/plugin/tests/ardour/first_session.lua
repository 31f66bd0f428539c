-- A new session at 48 kHz on the dummy backend: a MIDI track whose
-- instrument is Brontel, the test pulses before it, two seconds of the
-- master bus exported to "first.wav" in the session folder, then saved.
AudioEngine:set_backend ("None (Dummy)", "", "")
local dir = os.getenv ("BRONTEL_SESSION_DIR")
local s = create_session (dir, "brontel", 48000)
assert (s, "no session")
local info = ARDOUR.LuaAPI.new_plugin_info ("Brontel", ARDOUR.PluginType.LXVST)
assert (not info:isnil (), "Brontel is not among the scanned plug-ins")
local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
	ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, info, nil, nil, 1, "Drums",
	ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local track = tracks:front ()
local plugin = track:nth_plugin (0):to_insert ():plugin (0)
print ("name=" .. plugin:name ())
print ("maker=" .. plugin:maker ())
print ("parameters=" .. plugin:parameter_count ())
print ("outputs=" .. plugin:get_info ().n_outputs:n_audio ())
print ("midi-inputs=" .. plugin:get_info ().n_inputs:n_midi ())
local pulses = ARDOUR.LuaAPI.new_luaproc (Session, "Brontel Test Pulses")
assert (not pulses:isnil (), "no pulse generator")
assert (track:add_processor_by_index (pulses, 0, nil, true) == 0, "the pulses did not go before the instrument")
local export = Session:simple_export ()
export:set_name ("first")
export:set_folder (dir)
export:set_range (0, 2 * 48000)
assert (export:set_preset ("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV preset")
assert (export:run_export (), "the export failed")
Session:save_state ("", false, false, false, false, false)
-- Everything is written: Ardour 7 itself may abort while it closes a
-- session it exported from (with its own synth too), so say so first.
print ("first-done")
io.stdout:flush ()
close_session ()
