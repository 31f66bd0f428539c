ardour {
	["type"]    = "dsp",
	name        = "Brontel Test Pulses",
	category    = "Utility",
	license     = "MIT",
	author      = "Brontel tests",
	description = [[Note 36 on every quarter second, off 1000 frames later.]]
}

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 }, }
end

local rate = 48000
local frame = 0

function dsp_init (r)
	rate = r
	frame = 0
end

function dsp_run (_, _, n_samples)
	local period = math.floor (rate / 4)
	local cnt = 1
	for i = 0, n_samples - 1 do
		local at = (frame + i) % period
		if at == 0 then
			midiout[cnt] = { time = i + 1, data = { 0x90, 36, 100 } }
			cnt = cnt + 1
		elseif at == 1000 then
			midiout[cnt] = { time = i + 1, data = { 0x80, 36, 0 } }
			cnt = cnt + 1
		end
	end
	frame = frame + n_samples
end
