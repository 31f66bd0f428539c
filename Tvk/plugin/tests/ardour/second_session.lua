-- The session of the first script: host parameter 0 set through the plug-in,
-- and parameter 1, which the user's default preset binds to the master gain;
-- two seconds exported to "changed.wav", the session saved and closed;
-- reopened (the instrument's state comes back through its chunk), both
-- parameters printed and two seconds exported to "second.wav".
AudioEngine:set_backend ("None (Dummy)", "", "")
local dir = os.getenv ("BRONTEL_SESSION_DIR")

local function instrument ()
	local track = Session:route_by_name ("Drums")
	assert (not track:isnil (), "no Drums track")
	for i = 0, 4 do
		local proc = track:nth_plugin (i)
		if proc:isnil () then break end
		local insert = proc:to_insert ()
		if not insert:isnil () and insert:plugin (0):name () == "Brontel" then return proc end
	end
	assert (false, "no Brontel on the Drums track")
end

assert (load_session (dir, "brontel"), "cannot open the session")
assert (ARDOUR.LuaAPI.set_processor_param (instrument (), 0, 0.75), "parameter 0 not set")
assert (ARDOUR.LuaAPI.set_processor_param (instrument (), 1, 0.25), "parameter 1 not set")
local changed = Session:simple_export ()
changed:set_name ("changed")
changed:set_folder (dir)
changed:set_range (0, 2 * 48000)
assert (changed:set_preset ("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV preset")
assert (changed:run_export (), "the export failed")
Session:save_state ("", false, false, false, false, false)
close_session ()

assert (load_session (dir, "brontel"), "cannot reopen the session")
print (string.format ("parameter=%.3f", ARDOUR.LuaAPI.get_processor_param (instrument (), 0)))
print (string.format ("gain=%.3f", ARDOUR.LuaAPI.get_processor_param (instrument (), 1)))
local export = Session:simple_export ()
export:set_name ("second")
export:set_folder (dir)
export:set_range (0, 2 * 48000)
assert (export:set_preset ("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV preset")
assert (export:run_export (), "the export failed")
print ("second-done")
io.stdout:flush ()
close_session ()
