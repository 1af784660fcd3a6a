-- A held magic's halo: a few soft white motes that hang round the pointer,
-- within the knot's light (magicheld.lua). Emits while gActive is 1.
pAge = Allocate(1)
SetNumParticles(40)
SetTexture("images/puzzles/fx/mote.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(f2dRadius(12))
pScale:Init(fRange(0.8, 1.4))
pColor:Init(Color(1, 1, 1, 0.3))
pAge:Anim(pAge + fAge())
pColor:Anim(fAlpha(Color(1, 0.98, 0.92, 1), fFade(pAge, 0, 200, 0.3, 700, 0)))
Anim(fExpire(fLess(700, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  if gActive == 1 then CreateParticles(rate(16, seconds * 1000)) end
end
